#include "live-tap/LiveTapCore/DropQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace zavro::livetap {

// Reaches the queue's lock, to hold it from another thread.
struct DropQueueTestAccess {
  static std::mutex& lock(DropQueue& q) { return q.lock_; }
};

namespace {

using Chunk = DropQueue::Chunk;

Chunk bytes(std::size_t size, std::uint8_t fill = 0) { return Chunk(size, std::byte{fill}); }

std::vector<Chunk> takeNow(DropQueue& q) { return q.take(DropQueue::Clock::now()); }

TEST(DropQueue, RefusesWhatDoesNotFitAndKeepsOrder) {
  DropQueue q(10);
  EXPECT_TRUE(q.offer(bytes(6, 1)));
  EXPECT_FALSE(q.offer(bytes(6, 2)));
  EXPECT_EQ(q.dropped(), 1);
  EXPECT_TRUE(q.offer(bytes(4, 3)));  // exactly 10
  EXPECT_FALSE(q.offer(bytes(1, 4)));
  EXPECT_EQ(q.dropped(), 2);

  const std::vector<Chunk> taken = takeNow(q);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], bytes(6, 1));
  EXPECT_EQ(taken[1], bytes(4, 3));
  EXPECT_TRUE(takeNow(q).empty());
  EXPECT_TRUE(q.offer(bytes(10, 5)));  // the room came back
}

TEST(DropQueue, ClearEmptiesButKeepsTheDropCount) {
  DropQueue q(10);
  EXPECT_TRUE(q.offer(bytes(8)));
  EXPECT_FALSE(q.offer(bytes(8)));
  EXPECT_EQ(q.clear(), 1u);
  EXPECT_EQ(q.dropped(), 1);
  EXPECT_TRUE(takeNow(q).empty());
  EXPECT_TRUE(q.offer(bytes(8)));
}

TEST(DropQueue, TakeOnAnEmptyQueueReturnsNothingAfterTheDeadline) {
  DropQueue q(10);
  EXPECT_TRUE(q.take(DropQueue::Clock::now() + std::chrono::milliseconds(20)).empty());
}

TEST(DropQueue, TakeWakesForAChunkOfferedLater) {
  DropQueue q(100);
  std::thread producer([&q] { EXPECT_TRUE(q.offer(bytes(3, 7))); });
  std::vector<Chunk> got;
  // A generous deadline: the wait ends with the chunk, whenever the producer gets to run.
  while (got.empty()) got = q.take(DropQueue::Clock::now() + std::chrono::seconds(5));
  producer.join();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], bytes(3, 7));
}

TEST(DropQueue, OfferNeverWaitsForTheLock) {
  DropQueue q(100);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    std::lock_guard guard(DropQueueTestAccess::lock(q));
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  // The lock is held elsewhere for as long as this test wants: returning at all proves offer did
  // not wait for it.
  EXPECT_FALSE(q.offer(bytes(1)));
  EXPECT_FALSE(q.offer(bytes(1)));
  EXPECT_EQ(q.dropped(), 2);
  release = true;
  holder.join();
  EXPECT_TRUE(q.offer(bytes(1)));
  EXPECT_EQ(q.dropped(), 2);
}

TEST(DropQueue, RecycledChunksCarryNewContent) {
  DropQueue q(64);
  ASSERT_TRUE(q.offer(bytes(16, 1)));
  std::vector<Chunk> taken = takeNow(q);
  q.recycle(taken);
  EXPECT_TRUE(taken.empty());
  ASSERT_TRUE(q.offer(bytes(4, 2)));
  ASSERT_TRUE(q.offer(bytes(20, 3)));
  const std::vector<Chunk> again = takeNow(q);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0], bytes(4, 2));
  EXPECT_EQ(again[1], bytes(20, 3));
}

// One producer offering numbered chunks, one consumer taking and recycling them, one thread
// clearing now and then. Whatever interleaving happens: every offer is either accepted or counted
// as dropped, the consumer sees intact chunks in strictly increasing order, and accepted chunks
// are all either taken or cleared.
TEST(DropQueue, StressKeepsOrderAndAccounting) {
  constexpr std::uint32_t kOffers = 20000;
  constexpr std::size_t kChunk = 64;
  DropQueue q(kChunk * 16);
  std::atomic<bool> producing{true};
  std::atomic<std::uint64_t> accepted{0}, cleared{0};

  std::thread producer([&] {
    std::vector<std::byte> block(kChunk);
    for (std::uint32_t n = 1; n <= kOffers; ++n) {
      for (std::size_t i = 0; i < kChunk; i += sizeof n) std::memcpy(&block[i], &n, sizeof n);
      if (q.offer(block)) accepted.fetch_add(1, std::memory_order_relaxed);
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
  auto drain = [&](std::vector<Chunk>& chunks) {
    for (const Chunk& c : chunks) {
      std::uint32_t n = 0;
      std::memcpy(&n, c.data(), sizeof n);
      for (std::size_t i = 0; i < kChunk; i += sizeof n) {
        std::uint32_t m = 0;
        std::memcpy(&m, &c[i], sizeof m);
        intact = intact && c.size() == kChunk && m == n;
      }
      ordered = ordered && n > last;
      last = n;
      ++received;
    }
    q.recycle(chunks);
  };
  while (producing) {
    std::vector<Chunk> chunks = q.take(DropQueue::Clock::now() + std::chrono::milliseconds(2));
    drain(chunks);
  }
  producer.join();
  clearer.join();
  std::vector<Chunk> rest = takeNow(q);
  drain(rest);

  EXPECT_TRUE(intact);
  EXPECT_TRUE(ordered);
  EXPECT_EQ(accepted + static_cast<std::uint64_t>(q.dropped()), kOffers);
  EXPECT_EQ(received + cleared, accepted);
  EXPECT_GT(received, 0u);
}

}  // namespace
}  // namespace zavro::livetap
