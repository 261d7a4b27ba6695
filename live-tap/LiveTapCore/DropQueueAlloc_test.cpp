// What the capture's data path costs in memory: the drop queue holds at most twice its capacity
// (and its wait primitive), all of it taken at creation, and afterwards neither the IO callback's
// work nor the writer's nor a clear allocates or frees anything (so nothing is ever allocated or
// freed under the queue's lock). Counts the allocations and the bytes alive of the calling thread
// (the test binary links the counting allocator).

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "common/testing/AllocCounter.h"
#include "live-tap/LiveTapCore/DropQueue.h"
#include "live-tap/LiveTapCore/TapChunk.h"
#include "live-tap/testing/SystemWait.h"

namespace zavro::livetap {
namespace {

using testing::AllocationCounts;
using testing::AllocationsSoFar;
using testing::StartCountingAllocations;
using testing::StopCountingAllocationsInDetail;

// Offers of every length up to the capacity, the writer taking (and so giving back its previous
// batch) at random moments, and clears now and then: the queue's memory never passes twice its
// capacity, and all of it is there from creation on.
TEST(DropQueueAlloc, MemoryStaysWithinTwiceTheCapacity) {
  constexpr std::int64_t kCapacity = 4096;
  const std::vector<float> block(kCapacity / 4 + 1, 0.25f);
  std::mt19937 rng(5);
  int64_t atCreation = 0;
  uint64_t afterCreation = 0;
  // Beside the storage, the queue holds its wait primitive: a small object of the system's.
  StartCountingAllocations();
  (void)systemWaitPrimitive();
  const int64_t primitiveBytes = StopCountingAllocationsInDetail().peakBytes;

  StartCountingAllocations();
  {
    DropQueue q(kCapacity, systemWaitPrimitive());
    atCreation = AllocationsSoFar().liveBytes;
    const uint64_t creationAllocations = AllocationsSoFar().allocations;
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
    afterCreation = AllocationsSoFar().allocations - creationAllocations;
    EXPECT_GT(accepted, 1000);
  }
  const AllocationCounts c = StopCountingAllocationsInDetail();
  EXPECT_LE(c.peakBytes, 2 * kCapacity + primitiveBytes);
  EXPECT_EQ(c.peakBytes, atCreation);
  EXPECT_EQ(afterCreation, 0u);
  EXPECT_EQ(c.liveBytes, 0);
}

// Every operation of the queue, once it exists, including the writer holding a batch while the
// producer fills the queue up again, chunks that run past the storage's end, refusals and clears.
TEST(DropQueueAlloc, NothingAllocatesOrFreesAfterCreation) {
  DropQueue q(4000, systemWaitPrimitive());
  const std::vector<float> block(250, 0.5f);
  StartCountingAllocations();
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 5; ++i) (void)q.offer(std::span(block).first(97 + 50 * i % 150));
    const DropQueue::Batch batch = q.take(DropQueue::Clock::now());
    (void)batch;
    const DropQueue::Space space = q.reserve(333);
    if (round % 7 == 0) (void)q.clear();
    (void)q.offer(space);
  }
  const AllocationCounts c = StopCountingAllocationsInDetail();
  EXPECT_GT(q.dropped(), 0);
  EXPECT_EQ(c.allocations, 0u);
  EXPECT_EQ(c.frees, 0u);
}

// The IO callback's whole path from its first call: choosing the tap's buffers, interleaving and
// metering into the queue, the offer; the writer's turn every few callbacks, and a pause's clear.
TEST(DropQueueAlloc, SteadyStateCallbackWorkDoesNotAllocate) {
  constexpr std::size_t kFrames = 480;
  const std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.25f);
  const InputBuffer input[] = {{left.data(), kFrames * 4, 1}, {right.data(), kFrames * 4, 1}};
  DropQueue q(192000, systemWaitPrimitive());

  StartCountingAllocations();
  for (int round = 0; round < 200; ++round) {
    const BufferRange range = tapBufferRange(2, 0, 2);
    const TapInput taken = selectTapBuffers(input, range);
    EXPECT_EQ(offerTapChunk(taken, q), 0.5f);
    if (round % 4 == 3) (void)q.take(DropQueue::Clock::now());
    if (round % 50 == 49) (void)q.clear();
  }
  const AllocationCounts c = StopCountingAllocationsInDetail();
  EXPECT_EQ(c.allocations, 0u);
  EXPECT_EQ(c.frees, 0u);
  EXPECT_EQ(q.dropped(), 0);
}

}  // namespace
}  // namespace zavro::livetap
