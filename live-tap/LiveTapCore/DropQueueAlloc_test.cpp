// Checks that a capture's steady state costs the IO thread no allocation: once chunks are
// recycled, `offer` reuses their storage. Counts every allocation of the calling thread by
// replacing the global allocator for this test binary.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "live-tap/LiveTapCore/DropQueue.h"
#include "live-tap/LiveTapCore/TapBuffers.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zavro::livetap {
namespace {

TEST(DropQueueAlloc, SteadyStateCallbackWorkDoesNotAllocate) {
  constexpr std::size_t kFrames = 480;
  const std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.25f);
  const InputBuffer input[] = {{left.data(), kFrames * 4, 1}, {right.data(), kFrames * 4, 1}};
  std::vector<float> scratch;
  DropQueue q(192000);

  // The IO callback's work on one buffer list, then the writer's turn every few callbacks.
  long callbackAllocations = 0;
  for (int round = 0; round < 200; ++round) {
    counting = true;
    const long before = allocations;
    const BufferRange range = tapBufferRange(2, 0, 2);
    const TapInput taken = selectTapBuffers(input, range);
    interleaveStereo(std::span(taken.buffers.data(), taken.count),
                     std::span(taken.channels.data(), taken.count), taken.frames, scratch);
    (void)peak(scratch);
    (void)q.offer(std::as_bytes(std::span(scratch)));
    if (round >= 50) callbackAllocations += allocations - before;  // after warm-up
    counting = false;
    if (round % 4 == 3) {
      std::vector<DropQueue::Chunk> written = q.take(DropQueue::Clock::now());
      q.recycle(written);
    }
  }
  EXPECT_EQ(callbackAllocations, 0);
  EXPECT_EQ(q.dropped(), 0);
}

}  // namespace
}  // namespace zavro::livetap
