#include "plugin/print/PrintDrain.h"

#include <cmath>

#include <gtest/gtest.h>

#include "plugin/testing/PrintTestSupport.h"
#include "plugin/testing/WavWriterTestAccess.h"

namespace zavro {
namespace {

using testing::TempDir;

class PrintDrainTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writer_.Open(dir_.File("a.wav"), 48000, 2)); }

  // Commits a block that continues the stream (or, with `dropped`, one that reports a gap).
  void Push(int32_t frames, bool discontinuity = false, uint32_t dropped = 0, double ppq = 1.0) {
    next_ += dropped;
    AudioBlock* b = ring_.FreeSlot();
    ASSERT_NE(b, nullptr);
    b->streamFrame = next_;
    b->frames = frames;
    b->channels = 2;
    b->dropped = dropped;
    b->discontinuity = discontinuity || dropped != 0;
    b->playhead.ppq = ppq;
    for (int32_t i = 0; i < 2 * frames; ++i) b->samples[i] = 0.5f;
    ring_.Commit();
    next_ += static_cast<uint64_t>(frames);
  }

  TempDir dir_;
  WavWriter writer_;
  BlockRing ring_{512};
  PrintDrain drain_;
  uint64_t next_ = 0;
};

TEST_F(PrintDrainTest, WritesEveryBlockAndListsFlaggedOnesAfterFrameZero) {
  Push(512, /*discontinuity=*/true);  // a stream always starts flagged; never listed
  Push(512);
  Push(100, true, 0, std::nan(""));
  Push(300, true, 0, 9.5);
  EXPECT_EQ(drain_.Take(ring_, writer_), PrintDrain::Result::Ok);
  EXPECT_EQ(drain_.LastTaken(), 4u);
  EXPECT_EQ(ring_.Unread(), 0u);
  EXPECT_EQ(drain_.FramesWritten(), 1424u);
  EXPECT_EQ(writer_.Frames(), 1424u);
  EXPECT_EQ(drain_.StreamEnd(), 1424u);
  ASSERT_EQ(drain_.Discontinuities().size(), 2u);
  EXPECT_EQ(drain_.Discontinuities()[0].frame, 1024u);
  EXPECT_TRUE(std::isnan(drain_.Discontinuities()[0].ppq));
  EXPECT_EQ(drain_.Discontinuities()[1].frame, 1124u);
  EXPECT_EQ(drain_.Discontinuities()[1].ppq, 9.5);

  EXPECT_EQ(drain_.Take(ring_, writer_), PrintDrain::Result::Ok);
  EXPECT_EQ(drain_.LastTaken(), 0u);
}

TEST_F(PrintDrainTest, ListsOnlyTheFirst200Discontinuities) {
  for (int turn = 0; turn < 2; ++turn) {
    for (int i = 0; i < 150; ++i) Push(16, true, 0, i);
    EXPECT_EQ(drain_.Take(ring_, writer_), PrintDrain::Result::Ok);
  }
  ASSERT_EQ(drain_.Discontinuities().size(), 200u);
  EXPECT_EQ(drain_.Discontinuities().front().frame, 16u);
  EXPECT_EQ(drain_.Discontinuities().back().frame, 200u * 16);
}

TEST_F(PrintDrainTest, AReportedGapFailsTheDrain) {
  Push(512);
  Push(512, false, /*dropped=*/512);
  EXPECT_EQ(drain_.Take(ring_, writer_), PrintDrain::Result::FramesDropped);
  EXPECT_EQ(ring_.Unread(), 0u);
}

TEST_F(PrintDrainTest, TheSizeCapEndsThePrintAtTheLastWholeBlock) {
  ASSERT_TRUE(testing::WavWriterTestAccess::SkipFrames(writer_, writer_.FramesLeft() - 700));
  Push(512);
  Push(512);             // 188 frames left: does not fit, the print ends here
  Push(100);             // would fit, but must not follow a hole
  Push(100, false, 50);  // drops after the end lose nothing of the print
  EXPECT_EQ(drain_.Take(ring_, writer_), PrintDrain::Result::Ok);
  EXPECT_TRUE(drain_.LimitReached());
  EXPECT_EQ(drain_.FramesWritten(), 512u);
  EXPECT_EQ(writer_.FramesLeft(), 188u);
  EXPECT_EQ(drain_.StreamEnd(), next_);
  EXPECT_EQ(ring_.Unread(), 0u);
}

}  // namespace
}  // namespace zavro
