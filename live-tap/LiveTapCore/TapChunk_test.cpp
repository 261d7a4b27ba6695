#include "live-tap/LiveTapCore/TapChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "live-tap/testing/SystemWait.h"

namespace zavro::livetap {
namespace {

using Floats = std::vector<float>;

Floats joined(const DropQueue::Batch& batch) {
  Floats all(batch.first.begin(), batch.first.end());
  all.insert(all.end(), batch.second.begin(), batch.second.end());
  return all;
}

DropQueue::Batch takeNow(DropQueue& q) { return q.take(DropQueue::Clock::now()); }

// Two mono buffers of `frames` frames: left 1, 2, 3 ... and right -1, -2, -3 ...
struct TwoMono {
  Floats left, right;
  InputBuffer input[2];
  explicit TwoMono(std::size_t frames) : left(frames), right(frames) {
    for (std::size_t i = 0; i < frames; ++i) {
      left[i] = static_cast<float>(i + 1);
      right[i] = -static_cast<float>(i + 1);
    }
    input[0] = {left.data(), static_cast<std::uint32_t>(frames * 4), 1};
    input[1] = {right.data(), static_cast<std::uint32_t>(frames * 4), 1};
  }
  TapInput taken() const { return selectTapBuffers(input, {0, 2}); }
  Floats stereo() const {
    Floats out;
    interleaveStereo(std::vector<std::span<const float>>{left, right}, std::vector<int>{1, 1},
                     left.size(), out);
    return out;
  }
};

// The chunk arrives whole and in order wherever it lands in the queue's storage, including where
// it runs past the end after chunks of odd length, so that the split falls inside a frame.
TEST(TapChunk, TheQueueReceivesTheStereoOutputWhereverItLands) {
  const TwoMono source(5);  // 10 samples
  for (std::size_t at = 0; at < 30; ++at) {
    DropQueue q(15 * 4, systemWaitPrimitive());  // 15 samples waiting at most, 30 in storage
    // Moves the start of the free storage to `at`, in two batches that the writer finishes.
    const std::size_t a = std::min<std::size_t>(at, 15);
    ASSERT_TRUE(q.offer(Floats(a, 0.5f))) << at;
    (void)takeNow(q);
    ASSERT_TRUE(q.offer(Floats(at - a, 0.5f))) << at;
    (void)takeNow(q);

    EXPECT_EQ(offerTapChunk(source.taken(), q), 5.0f) << at;
    const DropQueue::Batch batch = takeNow(q);
    EXPECT_EQ(batch.second.empty(), at + 10 <= 30) << at;
    EXPECT_EQ(joined(batch), source.stereo()) << at;
    EXPECT_EQ(q.dropped(), 0) << at;
  }
}

// A refused chunk is lost, but the level report still sees it.
TEST(TapChunk, ARefusedChunkIsStillMetered) {
  const TwoMono source(5);
  DropQueue q(12 * 4, systemWaitPrimitive());
  EXPECT_EQ(offerTapChunk(source.taken(), q), 5.0f);
  EXPECT_EQ(offerTapChunk(source.taken(), q), 5.0f);  // 20 samples > 12
  EXPECT_EQ(q.dropped(), 1);

  const TwoMono long_(600);  // more than the metering buffer holds at once
  EXPECT_EQ(offerTapChunk(long_.taken(), q), 600.0f);
  EXPECT_EQ(q.dropped(), 2);
  const DropQueue::Batch batch = takeNow(q);
  EXPECT_EQ(batch.chunks, 1u);
  EXPECT_EQ(joined(batch), source.stereo());
}

TEST(TapChunk, NoFramesOfferNothing) {
  DropQueue q(64, systemWaitPrimitive());
  EXPECT_EQ(offerTapChunk(TapInput{}, q), 0.0f);
  EXPECT_EQ(q.dropped(), 0);
  EXPECT_TRUE(takeNow(q).empty());
}

}  // namespace
}  // namespace zavro::livetap
