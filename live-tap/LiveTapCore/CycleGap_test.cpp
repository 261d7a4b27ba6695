// Lost device cycles from the clock's word on two IO cycles in a row.

#include "live-tap/LiveTapCore/CycleGap.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

constexpr std::int64_t kNsPerFrame48k = 1'000'000'000 / 48000;  // close enough for the cases

// A cycle of `frames` frames at 48 kHz on clock `clock`, starting at frame `at` (its time follows
// the frame count from a start of one second).
IOCycleTime cycle(std::uint64_t clock, std::int64_t at, std::int64_t frames) {
  return {1'000'000'000 + at * kNsPerFrame48k, frames * kNsPerFrame48k, clock, at, frames};
}

// The same cycle with its time moved by `ns` and its frame count left as it was: a driver whose
// timer still ran to the old quantum, or a clock that another follows out of phase.
IOCycleTime shifted(IOCycleTime time, std::int64_t ns) {
  time.startNs += ns;
  return time;
}

IOCycleTime timeOnly(IOCycleTime time) {
  time.clock = 0;
  time.frames = 0;
  return time;
}

TEST(CycleGap, CountsTheCyclesWhoseAudioNeverCame) {
  constexpr std::int64_t kQ = 1024;
  const IOCycleTime at = cycle(7, 48000, kQ);
  struct Case {
    const char* what;
    IOCycleTime previous;
    IOCycleTime now;
    std::int64_t missed;
  } const cases[] = {
      {"the next cycle", at, cycle(7, 48000 + kQ, kQ), 0},
      {"the same cycle again", at, at, 0},
      {"one cycle missed", at, cycle(7, 48000 + 2 * kQ, kQ), 1},
      {"five seconds stopped", at, cycle(7, 48000 + kQ + 5 * 48000, kQ), 234},
      {"a few frames missed", at, cycle(7, 48000 + kQ + 10, kQ), 1},
      // A new quantum: the driver's timer runs to the old length once, the count does not jump.
      {"a shorter quantum next", at, shifted(cycle(7, 48000 + kQ, 64), 0), 0},
      {"the cycle after a shorter quantum", cycle(7, 48000, 64),
       shifted(cycle(7, 48000 + 64, 64), (kQ - 64) * kNsPerFrame48k), 0},
      {"a longer quantum after a short one", cycle(7, 48000, 64), cycle(7, 48000 + 64, kQ), 0},
      {"the cycle after a longer quantum", cycle(7, 48000, kQ),
       shifted(cycle(7, 48000 + kQ, kQ), -(kQ - 64) * kNsPerFrame48k), 0},
      {"missed at a new quantum, in the new cycles", at, cycle(7, 48000 + kQ + 4 * 256, 256), 4},
      // Another clock (another driver, another rate): time decides, in whole cycles.
      {"another clock in phase", at, cycle(8, 48000 + kQ, kQ), 0},
      {"another clock, most of a cycle later", at,
       shifted(cycle(8, 5, kQ), (48000 + kQ - 5 + kQ * 9 / 10) * kNsPerFrame48k), 0},
      {"another clock that began earlier", at, shifted(cycle(8, 5, kQ), 48000 * kNsPerFrame48k), 0},
      {"another clock three cycles later", at,
       shifted(cycle(8, 0, kQ), (48000 + 4 * kQ) * kNsPerFrame48k), 3},
      {"a clock started again", at, shifted(cycle(7, 0, kQ), (48000 + 3 * kQ) * kNsPerFrame48k), 2},
      {"an outage of fifteen seconds", at,
       shifted(cycle(9, 0, kQ), (48000 + kQ + 15 * 48000) * kNsPerFrame48k), 703},
      // A system that gives only time.
      {"time only: the next cycle", timeOnly(at), timeOnly(cycle(7, 48000 + kQ, kQ)), 0},
      {"time only: two cycles missed", timeOnly(at), timeOnly(cycle(7, 48000 + 3 * kQ, kQ)), 2},
      {"no time before", {}, cycle(7, 48000 + 9 * kQ, kQ), 0},
      {"no time now", at, {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(missedCycles(c.previous, c.now), c.missed) << c.what;
}

}  // namespace
}  // namespace zavro::livetap
