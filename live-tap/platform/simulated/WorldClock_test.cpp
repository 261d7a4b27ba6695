// The clocks of simulated worlds, with a main loop as the thread that waits on them: a stepped
// clock moves only when told, through every deadline on the way, and a scaled one runs faster than
// real time.

#include "live-tap/platform/simulated/WorldClock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "live-tap/platform/MainLoop.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;

// On a stepped clock a repeating timer fires exactly at its times, however long the real steps
// take, and two timers keep their own rhythms: ten ticks of a world second each, and forty of a
// quarter second, each at its moment, in order of time.
TEST(SteppedClock, TimersFireExactlyAtTheirTimes) {
  SteppedClock clock;
  MainLoop loop(clock);
  std::vector<Clock::Duration> slow, fast;
  std::vector<char> order;
  loop.addRepeatingTimer(1s, [&] {
    slow.push_back(clock.now());
    order.push_back('s');
  });
  loop.addRepeatingTimer(250ms, [&] {
    fast.push_back(clock.now());
    order.push_back('f');
  });
  std::thread runner([&] { loop.run(); });
  const bool settled = clock.advanceTo(10s + 100ms);
  loop.quit();
  runner.join();
  ASSERT_TRUE(settled) << "the loop never waited again";
  ASSERT_EQ(slow.size(), 10u);
  for (std::size_t k = 0; k < slow.size(); ++k) EXPECT_EQ(slow[k], (k + 1) * Clock::Duration(1s)) << k;
  ASSERT_EQ(fast.size(), 40u);
  for (std::size_t k = 0; k < fast.size(); ++k) {
    EXPECT_EQ(fast[k], (k + 1) * Clock::Duration(250ms)) << k;
  }
  // At a moment both are due the one added first fires first.
  EXPECT_EQ(std::string(order.begin(), order.begin() + 5), "fffsf");
}

// The clock moves only when told: a loop waiting for its timer stays asleep until the time comes,
// and a world's thread due at the same moment wakes before the main loop's.
TEST(SteppedClock, StandsStillUntilTold) {
  SteppedClock clock;
  MainLoop loop(clock);
  std::vector<std::string> seen;
  std::mutex seenMutex;
  loop.addRepeatingTimer(2s, [&] {
    std::lock_guard guard(seenMutex);
    seen.push_back("timer");
  });
  std::thread runner([&] { loop.run(); });

  // A world thread that waits for the same moment.
  std::mutex worldMutex;
  std::unique_ptr<ClockWaiter> world = clock.makeWorldWaiter(true);
  std::thread worldThread([&] {
    std::unique_lock lock(worldMutex);
    while (clock.now() < 2s) world->wait(lock, Clock::Duration(2s));
    {
      std::lock_guard guard(seenMutex);
      seen.push_back("world");
    }
    world->rest();
  });

  ASSERT_TRUE(clock.advanceTo(1s));
  EXPECT_EQ(clock.now(), 1s);
  {
    std::lock_guard guard(seenMutex);
    EXPECT_TRUE(seen.empty());
  }
  ASSERT_TRUE(clock.advanceTo(2s));
  worldThread.join();
  loop.quit();
  runner.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"world", "timer"}));
}

// A thread that never waits again keeps the clock from moving on: the step reports it.
TEST(SteppedClock, ReportsAThreadThatDoesNotSettle) {
  SteppedClock clock;
  const std::unique_ptr<ClockWaiter> stuck = clock.makeWaiter(true);
  EXPECT_FALSE(clock.advanceBy(1s, 50ms));
  stuck->rest();
  EXPECT_TRUE(clock.advanceBy(1s));
  EXPECT_EQ(clock.now(), 1s);
}

// A scaled clock runs `speed` times faster than real time: ten world seconds of ticks pass in a
// fraction of ten real seconds, and no tick comes before its world time.
TEST(ScaledClock, RunsFasterThanRealTime) {
  ScaledClock clock(100);
  MainLoop loop(clock);
  std::vector<Clock::Duration> ticks;
  loop.addRepeatingTimer(1s, [&] {
    ticks.push_back(clock.now());
    if (ticks.size() == 10) loop.quit();
  });
  const auto started = std::chrono::steady_clock::now();
  loop.run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_EQ(ticks.size(), 10u);
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    EXPECT_GE(ticks[k], (k + 1) * Clock::Duration(1s)) << k;
  }
}

}  // namespace
}  // namespace zavro::livetap
