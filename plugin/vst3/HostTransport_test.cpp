#include "plugin/vst3/HostTransport.h"

#include <gtest/gtest.h>

namespace zavro::vst3 {
namespace {

ProcessContext FullContext(uint32 state) {
  ProcessContext c{};
  c.state = state;
  c.sampleRate = 48000;
  c.projectTimeSamples = 96000;
  c.projectTimeMusic = 4.0;
  c.barPositionMusic = 4.0;
  c.cycleStartMusic = 8.0;
  c.cycleEndMusic = 16.0;
  c.tempo = 120.0;
  c.timeSigNumerator = 7;
  c.timeSigDenominator = 8;
  return c;
}

TEST(HostTransportTest, NullContextGivesTheUnknownValues) {
  const framework::ITimeInfo t = TransportFromContext(nullptr);
  const framework::ITimeInfo unknown;
  EXPECT_EQ(t.mTempo, unknown.mTempo);
  EXPECT_EQ(t.mSamplePos, unknown.mSamplePos);
  EXPECT_EQ(t.mLastBar, unknown.mLastBar);
  EXPECT_EQ(t.mNumerator, 0);
  EXPECT_FALSE(t.mTransportIsRunning);
}

TEST(HostTransportTest, ValidFieldsAreCopied) {
  const ProcessContext c = FullContext(kPlaying | kCycleActive | kTempoValid | kProjectTimeMusicValid |
                                       kBarPositionValid | kCycleValid | kTimeSigValid);
  const framework::ITimeInfo t = TransportFromContext(&c);
  EXPECT_EQ(t.mTempo, 120.0);
  EXPECT_EQ(t.mSamplePos, 96000.0);
  EXPECT_EQ(t.mPPQPos, 4.0);
  EXPECT_EQ(t.mLastBar, 4.0);
  EXPECT_EQ(t.mCycleStart, 8.0);
  EXPECT_EQ(t.mCycleEnd, 16.0);
  EXPECT_EQ(t.mNumerator, 7);
  EXPECT_EQ(t.mDenominator, 8);
  EXPECT_TRUE(t.mTransportIsRunning);
  EXPECT_TRUE(t.mTransportLoopEnabled);
}

TEST(HostTransportTest, FieldsWithoutTheirBitStayUnknown) {
  const ProcessContext c = FullContext(0);
  const framework::ITimeInfo t = TransportFromContext(&c);
  const framework::ITimeInfo unknown;
  EXPECT_EQ(t.mSamplePos, 96000.0);  // always valid
  EXPECT_EQ(t.mTempo, unknown.mTempo);
  EXPECT_EQ(t.mPPQPos, unknown.mPPQPos);
  EXPECT_EQ(t.mLastBar, unknown.mLastBar);
  EXPECT_EQ(t.mCycleStart, unknown.mCycleStart);
  EXPECT_EQ(t.mCycleEnd, unknown.mCycleEnd);
  EXPECT_EQ(t.mNumerator, 0);
  EXPECT_EQ(t.mDenominator, 0);
  EXPECT_FALSE(t.mTransportIsRunning);
  EXPECT_FALSE(t.mTransportLoopEnabled);
}

}  // namespace
}  // namespace zavro::vst3
