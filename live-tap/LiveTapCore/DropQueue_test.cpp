#include "live-tap/LiveTapCore/DropQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include "live-tap/testing/SystemWait.h"

namespace zavro::livetap {

// Reaches the queue's lock, to hold it from another thread.
struct DropQueueTestAccess {
  static std::mutex& lock(DropQueue& q) { return q.lock_; }
};

namespace {

using Samples = std::vector<float>;

Samples chunk(std::size_t samples, float fill = 0) { return Samples(samples, fill); }

// A batch as one list, the way the writer's two writes put it on standard output.
Samples joined(const DropQueue::Batch& batch) {
  Samples all(batch.first.begin(), batch.first.end());
  all.insert(all.end(), batch.second.begin(), batch.second.end());
  return all;
}

Samples concat(std::initializer_list<Samples> chunks) {
  Samples all;
  for (const Samples& c : chunks) all.insert(all.end(), c.begin(), c.end());
  return all;
}

DropQueue::Batch takeNow(DropQueue& q) { return q.take(DropQueue::Clock::now()); }

// Capacities are in bytes, chunks in 4-byte samples: 40 bytes hold 10 samples.
TEST(DropQueue, RefusesWhatDoesNotFitAndKeepsOrder) {
  DropQueue q(40, systemWaitPrimitive());
  EXPECT_TRUE(q.offer(chunk(6, 1)));
  EXPECT_FALSE(q.offer(chunk(6, 2)));
  EXPECT_EQ(q.dropped(), 1);
  EXPECT_TRUE(q.offer(chunk(4, 3)));  // exactly 40 bytes
  EXPECT_FALSE(q.offer(chunk(1, 4)));
  EXPECT_EQ(q.dropped(), 2);

  const DropQueue::Batch taken = takeNow(q);
  EXPECT_EQ(taken.chunks, 2u);
  EXPECT_EQ(joined(taken), concat({chunk(6, 1), chunk(4, 3)}));
  EXPECT_TRUE(takeNow(q).empty());
  EXPECT_TRUE(q.offer(chunk(10, 5)));  // the room came back
  EXPECT_FALSE(q.offer(chunk(11, 6)));  // never fits
  EXPECT_EQ(q.dropped(), 3);
}

// The rule only counts the chunks waiting for the writer: while the writer still holds a full
// batch, a full capacity of new chunks is accepted, and it arrives whole where it runs past the
// end of the storage.
TEST(DropQueue, TheWritersBatchLeavesTheWholeCapacityForNewChunks) {
  DropQueue q(40, systemWaitPrimitive());
  ASSERT_TRUE(q.offer(chunk(7, 1)));
  EXPECT_EQ(joined(takeNow(q)), chunk(7, 1));
  ASSERT_TRUE(q.offer(chunk(10, 2)));
  const DropQueue::Batch held = takeNow(q);
  EXPECT_TRUE(q.offer(chunk(4, 3)));  // 7 + 10 + 4 > 20 samples: runs past the storage's end
  EXPECT_TRUE(q.offer(chunk(6, 4)));
  EXPECT_FALSE(q.offer(chunk(1, 5)));
  EXPECT_EQ(joined(held), chunk(10, 2));  // untouched while new chunks arrived
  const DropQueue::Batch next = takeNow(q);
  EXPECT_FALSE(next.second.empty());
  EXPECT_EQ(joined(next), concat({chunk(4, 3), chunk(6, 4)}));
  EXPECT_EQ(q.dropped(), 1);
}

TEST(DropQueue, ClearEmptiesButKeepsTheDropCount) {
  DropQueue q(40, systemWaitPrimitive());
  EXPECT_TRUE(q.offer(chunk(8)));
  EXPECT_FALSE(q.offer(chunk(8)));
  EXPECT_EQ(q.clear(), 1u);
  EXPECT_EQ(q.dropped(), 1);
  EXPECT_TRUE(takeNow(q).empty());
  EXPECT_TRUE(q.offer(chunk(8, 2)));
  EXPECT_EQ(joined(takeNow(q)), chunk(8, 2));
}

TEST(DropQueue, AChunkWrittenWhileAClearRanIsRefused) {
  DropQueue q(40, systemWaitPrimitive());
  ASSERT_TRUE(q.offer(chunk(3, 1)));
  const DropQueue::Space space = q.reserve(2);
  ASSERT_TRUE(space);
  EXPECT_EQ(q.clear(), 1u);
  EXPECT_FALSE(q.offer(space));
  EXPECT_EQ(q.dropped(), 1);
  EXPECT_TRUE(q.offer(chunk(2, 4)));
  EXPECT_EQ(joined(takeNow(q)), chunk(2, 4));
}

TEST(DropQueue, TakeOnAnEmptyQueueReturnsNothingAfterTheDeadline) {
  DropQueue q(40, systemWaitPrimitive());
  EXPECT_TRUE(q.take(DropQueue::Clock::now() + std::chrono::milliseconds(20)).empty());
}

TEST(DropQueue, TakeWakesForAChunkOfferedLater) {
  DropQueue q(400, systemWaitPrimitive());
  std::thread producer([&q] { EXPECT_TRUE(q.offer(chunk(3, 7))); });
  Samples got;
  // A generous deadline: the wait ends with the chunk, whenever the producer gets to run.
  const auto deadline = DropQueue::Clock::now() + std::chrono::seconds(20);
  while (got.empty() && DropQueue::Clock::now() < deadline) got = joined(q.take(deadline));
  producer.join();
  EXPECT_EQ(got, chunk(3, 7)) << "no chunk came within the deadline";
}

TEST(DropQueue, OfferNeverWaitsForTheLock) {
  DropQueue q(400, systemWaitPrimitive());
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    std::lock_guard guard(DropQueueTestAccess::lock(q));
    held = true;
    while (!release) std::this_thread::yield();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!held) {
    release = true;
    holder.join();
    FAIL() << "the holder never took the lock";
  }
  // The lock is held elsewhere for as long as this test wants: returning at all proves offer did
  // not wait for it.
  EXPECT_FALSE(q.offer(chunk(1)));
  EXPECT_FALSE(q.offer(chunk(1)));
  EXPECT_EQ(q.dropped(), 2);
  release = true;
  holder.join();
  EXPECT_TRUE(q.offer(chunk(1)));
  EXPECT_EQ(q.dropped(), 2);
}

// One producer offering numbered chunks of varying length, one consumer taking them, one thread
// clearing now and then. Whatever interleaving happens: every offer is either accepted or counted
// as dropped, the consumer sees intact chunks in strictly increasing order, and accepted chunks
// are all either taken or cleared.
TEST(DropQueue, StressKeepsOrderAndAccounting) {
  constexpr std::uint32_t kOffers = 20000;
  DropQueue q(64 * 4 * 8, systemWaitPrimitive());  // 8 chunks of the largest kind
  std::atomic<bool> producing{true};
  std::atomic<std::uint64_t> accepted{0}, cleared{0};

  // Chunk n: its length (17 to 64 samples, so chunks run past the storage's end at every
  // offset), then n in every other sample.
  const auto length = [](std::uint32_t n) { return 17 + n % 48; };
  std::thread producer([&] {
    for (std::uint32_t n = 1; n <= kOffers; ++n) {
      const DropQueue::Space space = q.reserve(length(n));
      for (std::size_t i = 0; i < space.size(); ++i) {
        const float value = i == 0 ? static_cast<float>(length(n)) : static_cast<float>(n);
        (i < space.first().size() ? space.first()[i] : space.second()[i - space.first().size()]) =
            value;
      }
      if (q.offer(space)) accepted.fetch_add(1, std::memory_order_relaxed);
      if (n % 64 == 0) std::this_thread::yield();
    }
    producing = false;
  });
  std::thread clearer([&] {
    while (producing) {
      cleared.fetch_add(q.clear(), std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  std::uint64_t received = 0;
  std::uint32_t last = 0;
  bool intact = true, ordered = true;
  auto drain = [&](const DropQueue::Batch& batch) {
    const Samples all = joined(batch);
    std::size_t chunks = 0;
    for (std::size_t at = 0; at < all.size() && intact;) {
      const auto size = static_cast<std::size_t>(all[at]);
      const auto n = static_cast<std::uint32_t>(size > 1 && at + 1 < all.size() ? all[at + 1] : 0);
      intact = intact && size == length(n) && at + size <= all.size();
      for (std::size_t i = at + 1; intact && i < at + size; ++i) intact = all[i] == float(n);
      ordered = ordered && n > last;
      last = n;
      at += size;
      ++chunks;
    }
    intact = intact && chunks == batch.chunks;
    received += batch.chunks;
  };
  while (producing) drain(q.take(DropQueue::Clock::now() + std::chrono::milliseconds(2)));
  producer.join();
  clearer.join();
  drain(takeNow(q));

  EXPECT_TRUE(intact);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(accepted + static_cast<std::uint64_t>(q.dropped()), kOffers);
  EXPECT_EQ(received + cleared, accepted);
  EXPECT_GT(received, 0u);
}

}  // namespace
}  // namespace zavro::livetap
