// Missed device cycles from the times of two IO cycles in a row.

#include "live-tap/LiveTapCore/CycleGap.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(CycleGap, CountsTheCyclesThatFitInAGap) {
  constexpr std::int64_t kPeriod = 21'333'333;  // 1024 frames at 48 kHz
  const IOCycleTime at{1'000'000'000, kPeriod};
  struct Case {
    const char* what;
    IOCycleTime previous;
    IOCycleTime now;
    std::int64_t missed;
  } const cases[] = {
      {"the next cycle", at, {at.startNs + kPeriod, kPeriod}, 0},
      {"the next cycle, a little late", at, {at.startNs + kPeriod * 14 / 10, kPeriod}, 0},
      {"one cycle missed, just", at, {at.startNs + kPeriod * 16 / 10, kPeriod}, 1},
      {"one cycle missed", at, {at.startNs + 2 * kPeriod, kPeriod}, 1},
      {"five seconds stopped", at, {at.startNs + 5'000'000'000, kPeriod}, 233},
      {"a shorter period after", at, {at.startNs + 3 * kPeriod, kPeriod / 2}, 2},
      {"the same cycle again", at, at, 0},
      {"a clock that went back", at, {at.startNs - kPeriod, kPeriod}, 0},
      {"no time before", {}, {at.startNs + 9 * kPeriod, kPeriod}, 0},
      {"no time now", at, {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(missedCycles(c.previous, c.now), c.missed) << c.what;
}

}  // namespace
}  // namespace zavro::livetap
