#pragma once
// Cycles of the audio device that the capture's IO block did not see: the block was not called
// for them (the process was stopped, or starved of the processor), so their audio never reached
// the queue. Pure logic.
//
// Each IO cycle carries the device clock's time: when the cycle began (monotonic nanoseconds) and
// how long one cycle lasts. Cycles follow one another a period apart; a cycle that begins more
// than one and a half periods after the one before follows a gap, and the cycles that fit in the
// gap (rounded to whole cycles, at least one) were missed.

#include <cstdint>

namespace zavro::livetap {

struct IOCycleTime {
  std::int64_t startNs = 0;   // when the cycle began, on the monotonic clock
  std::int64_t periodNs = 0;  // one cycle's length; 0 when the system gives no time
  bool known() const { return periodNs > 0; }
};

// The cycles missed between `previous` and `now`; 0 when either time is unknown or the clock did
// not move forward.
std::int64_t missedCycles(const IOCycleTime& previous, const IOCycleTime& now);

}  // namespace zavro::livetap
