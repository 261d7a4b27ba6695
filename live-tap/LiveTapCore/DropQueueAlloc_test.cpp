// What the capture's data path costs in memory: the drop queue holds at most twice its capacity,
// all of it taken at creation, and afterwards neither the IO callback's work nor the writer's nor
// a clear allocates or frees anything (so nothing is ever allocated or freed under the queue's
// lock). Counts the allocations and the bytes alive of the calling thread by replacing the global
// allocator for this test binary.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "live-tap/LiveTapCore/DropQueue.h"
#include "live-tap/LiveTapCore/TapChunk.h"

namespace {

struct Counts {
  long allocations = 0;
  long frees = 0;
  long long live = 0;  // bytes
  long long peak = 0;  // most bytes alive at once
};
thread_local bool counting = false;
thread_local Counts counts;

// Each block starts with its size, so that frees can be counted in bytes too.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Counts from here on (after the setup the test does not want counted).
void startCounting() {
  counts = {};
  counting = true;
}
Counts stopCounting() {
  counting = false;
  return counts;
}

}  // namespace

void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  if (counting) {
    ++counts.allocations;
    counts.live += static_cast<long long>(size);
    if (counts.live > counts.peak) counts.peak = counts.live;
  }
  return block + kHeader;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  if (counting) {
    ++counts.frees;
    counts.live -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
  }
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace zavro::livetap {
namespace {

// Offers of every length up to the capacity, the writer taking (and so giving back its previous
// batch) at random moments, and clears now and then: the queue's memory never passes twice its
// capacity, and all of it is there from creation on.
TEST(DropQueueAlloc, MemoryStaysWithinTwiceTheCapacity) {
  constexpr std::int64_t kCapacity = 4096;
  const std::vector<float> block(kCapacity / 4 + 1, 0.25f);
  std::mt19937 rng(5);
  long long atCreation = 0;
  long afterCreation = 0;

  startCounting();
  {
    DropQueue q(kCapacity);
    atCreation = counts.live;
    const long creationAllocations = counts.allocations;
    long accepted = 0;
    for (int step = 0; step < 20000; ++step) {
      const unsigned r = rng() % 16;
      if (r < 12) {
        accepted += q.offer(std::span(block).first(1 + rng() % (kCapacity / 16))) ? 1 : 0;
      } else if (r < 15) {
        (void)q.take(DropQueue::Clock::now());
      } else {
        (void)q.clear();
      }
    }
    afterCreation = counts.allocations - creationAllocations;
    EXPECT_GT(accepted, 1000);
  }
  const Counts c = stopCounting();
  EXPECT_LE(c.peak, 2 * kCapacity);
  EXPECT_EQ(c.peak, atCreation);
  EXPECT_EQ(afterCreation, 0);
  EXPECT_EQ(c.live, 0);
}

// Every operation of the queue, once it exists, including the writer holding a batch while the
// producer fills the queue up again, chunks that run past the storage's end, refusals and clears.
TEST(DropQueueAlloc, NothingAllocatesOrFreesAfterCreation) {
  DropQueue q(4000);
  const std::vector<float> block(250, 0.5f);
  startCounting();
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 5; ++i) (void)q.offer(std::span(block).first(97 + 50 * i % 150));
    const DropQueue::Batch batch = q.take(DropQueue::Clock::now());
    (void)batch;
    const DropQueue::Space space = q.reserve(333);
    if (round % 7 == 0) (void)q.clear();
    (void)q.offer(space);
  }
  const Counts c = stopCounting();
  EXPECT_GT(q.dropped(), 0);
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.frees, 0);
}

// The IO callback's whole path from its first call: choosing the tap's buffers, interleaving and
// metering into the queue, the offer; the writer's turn every few callbacks, and a pause's clear.
TEST(DropQueueAlloc, SteadyStateCallbackWorkDoesNotAllocate) {
  constexpr std::size_t kFrames = 480;
  const std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.25f);
  const InputBuffer input[] = {{left.data(), kFrames * 4, 1}, {right.data(), kFrames * 4, 1}};
  DropQueue q(192000);

  startCounting();
  for (int round = 0; round < 200; ++round) {
    const BufferRange range = tapBufferRange(2, 0, 2);
    const TapInput taken = selectTapBuffers(input, range);
    EXPECT_EQ(offerTapChunk(taken, q), 0.5f);
    if (round % 4 == 3) (void)q.take(DropQueue::Clock::now());
    if (round % 50 == 49) (void)q.clear();
  }
  const Counts c = stopCounting();
  EXPECT_EQ(c.allocations, 0);
  EXPECT_EQ(c.frees, 0);
  EXPECT_EQ(q.dropped(), 0);
}

}  // namespace
}  // namespace zavro::livetap
