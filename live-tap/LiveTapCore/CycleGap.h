#pragma once
// Audio of the device's cycles that the capture's IO block never got: the block was not called
// for them (the process was stopped or starved of the processor, the device was rebuilt, the
// audio server was away), so their audio never reached the queue. Pure logic.
//
// Each IO cycle carries the device clock's word on it: when the cycle began (monotonic
// nanoseconds) and how long it lasts, and, where the system counts them, which clock it is and
// where the cycle starts on that clock's count of frames and how many frames it holds.
//   - On one clock the frame count decides: the frames between the end of one cycle and the start
//     of the next were lost, however the cycles' lengths change in between (a new quantum changes
//     how long a cycle lasts, not what it holds). A gap of any frames counts at least one cycle.
//   - Between two clocks (another device took over, the rate changed, the device was rebuilt, the
//     clock was started again) frames cannot be compared, so time decides: the whole cycles of the
//     later clock that fit between the end of one cycle and the start of the next were lost. Two
//     clocks need not tick together, so less than a cycle between them is no loss.
// Lost frames count in cycles of the cycle that follows the gap (the capture's unit at the time),
// rounded to the nearest.

#include <cstdint>

namespace zavro::livetap {

struct IOCycleTime {
  std::int64_t startNs = 0;   // when the cycle began, on the monotonic clock
  std::int64_t periodNs = 0;  // one cycle's length; 0 when the system gives no time
  // The device clock's own count: which clock and at which rate (0 when the system gives none),
  // the frame the cycle starts at, and the frames it holds (0 when not counted).
  std::uint64_t clock = 0;
  std::int64_t startFrame = 0;
  std::int64_t frames = 0;
  bool known() const { return periodNs > 0; }
  bool counted() const { return clock != 0 && frames > 0; }
};

// The cycles lost between the cycle `previous` and the cycle `now` that the IO block saw next; 0
// when either time is unknown.
std::int64_t missedCycles(const IOCycleTime& previous, const IOCycleTime& now);

}  // namespace zavro::livetap
