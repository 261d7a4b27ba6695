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
  RealClock clock;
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
