// The doorbell between the IO block and the writer: a ring is never lost, many rings before a
// wait are one, a sleeping writer is woken by the kernel (one system call per wake-up), and
// without a ring the wait lasts until its deadline.

#include "live-tap/LiveTapCore/Doorbell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "live-tap/testing/SystemWait.h"
#include "live-tap/testing/ThreadState.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;
using Clock = Doorbell::Clock;

TEST(Doorbell, RingsBeforeTheWaitAreOneAndNeverLost) {
  Doorbell bell{systemWaitPrimitive()};
  for (int i = 0; i < 5; ++i) bell.ring();
  EXPECT_TRUE(bell.waitUntil(Clock::now() + 30s));
  const auto deadline = Clock::now() + 20ms;
  EXPECT_FALSE(bell.waitUntil(deadline)) << "five rings woke the waiter twice";
  EXPECT_GE(Clock::now(), deadline) << "the wait ended before its deadline";
  EXPECT_EQ(bell.wakes(), 0u) << "nobody slept, so nobody needed waking";
}

TEST(Doorbell, ASleepingWaiterIsWokenByTheRing) {
  Doorbell bell{systemWaitPrimitive()};
  std::atomic<std::uint64_t> tid{0};
  std::atomic<bool> rung{false};
  std::thread waiter([&] {
    tid = currentThreadId();
    rung = bell.waitUntil(Clock::now() + 60s);
  });
  const auto limit = Clock::now() + 20s;
  while ((tid == 0 || !threadAsleep(tid)) && Clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(threadAsleep(tid)) << "the waiter never went to sleep";
  bell.ring();
  waiter.join();  // a lost ring would keep it for a minute
  EXPECT_TRUE(rung);
  EXPECT_EQ(bell.wakes(), 1u);
}

// A producer ringing from another thread while the consumer waits and takes, many times: each
// item the producer publishes before its ring is seen by a wait that returns after it.
TEST(Doorbell, EveryRingIsSeenByALaterWait) {
  Doorbell bell{systemWaitPrimitive()};
  std::atomic<int> published{0};
  constexpr int kItems = 20000;
  std::thread producer([&] {
    for (int i = 1; i <= kItems; ++i) {
      published.store(i, std::memory_order_relaxed);
      bell.ring();
    }
  });
  int seen = 0;
  const auto limit = Clock::now() + 60s;
  while (seen < kItems && Clock::now() < limit) {
    if (bell.waitUntil(Clock::now() + 1s)) seen = published.load(std::memory_order_relaxed);
  }
  producer.join();
  EXPECT_EQ(seen, kItems) << "the last ring was lost";
}

}  // namespace
}  // namespace zavro::livetap
