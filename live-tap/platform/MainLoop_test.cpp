#include "live-tap/platform/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "live-tap/platform/SerialQueue.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;

// Tasks posted from other threads run on the loop's thread, each producer's in its order, and a
// quit from another thread ends `run`.
TEST(MainLoop, RunsPostedTasksInOrderUntilQuit) {
  WorldClock clock;
  MainLoop loop(clock);
  constexpr int kPerProducer = 2000;
  std::vector<int> seen[2];  // touched only on the loop's thread
  std::thread::id loopThread = std::this_thread::get_id();
  std::atomic<bool> wrongThread{false};
  std::thread quitter;  // quits from another thread
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        loop.post([&, p, i] {
          if (std::this_thread::get_id() != loopThread) wrongThread = true;
          seen[p].push_back(i);
          if (seen[0].size() + seen[1].size() == 2 * kPerProducer) {
            quitter = std::thread([&loop] { loop.quit(); });
          }
        });
      }
    });
  }
  loop.run();
  quitter.join();
  for (auto& t : producers) t.join();
  EXPECT_FALSE(wrongThread);
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerProducer));
    for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(s[i], i);
  }
}

// A repeating timer counts world time: on a clock 100 times faster than real time, ten ticks of a
// world second each come in about a tenth of a real second, each one never before its time, and
// two timers keep their own rhythms.
TEST(MainLoop, TimersKeepTheirRhythmInWorldTime) {
  WorldClock clock(100);
  MainLoop loop(clock);
  std::vector<WorldClock::Duration> slow, fast;
  loop.addRepeatingTimer(1s, [&] {
    slow.push_back(clock.now());
    if (slow.size() == 10) loop.quit();
  });
  loop.addRepeatingTimer(250ms, [&] { fast.push_back(clock.now()); });
  const auto started = std::chrono::steady_clock::now();
  loop.run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);  // not real seconds
  ASSERT_EQ(slow.size(), 10u);
  for (std::size_t k = 0; k < slow.size(); ++k) {
    EXPECT_GE(slow[k], (k + 1) * WorldClock::Duration(1s)) << k;
  }
  // The quarter-second timer ticked about four times per second, never early either.
  EXPECT_GE(fast.size(), 30u);
  EXPECT_LE(fast.size(), 41u);
  for (std::size_t k = 0; k < fast.size(); ++k) {
    EXPECT_GE(fast[k], (k + 1) * WorldClock::Duration(250ms)) << k;
  }
}

// Tasks run one at a time in the order queued, off the caller's thread, and `drain` returns only
// after all of them ran.
TEST(SerialQueue, RunsTasksInOrderAndDrains) {
  SerialQueue queue("zavro.test");
  std::vector<int> order;  // touched by the queue's thread, read after drain
  std::thread::id ran;
  for (int i = 0; i < 1000; ++i) {
    queue.async([&, i] {
      if (i == 0) std::this_thread::sleep_for(20ms);  // the rest queues up behind it
      ran = std::this_thread::get_id();
      order.push_back(i);
    });
  }
  queue.drain();
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(order[i], i);
  EXPECT_NE(ran, std::this_thread::get_id());
  EXPECT_EQ(queue.label(), "zavro.test");
}

}  // namespace
}  // namespace zavro::livetap
