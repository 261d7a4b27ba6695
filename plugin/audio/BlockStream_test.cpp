#include "plugin/audio/BlockStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavro {
namespace {

Playhead Playing(double ppq, double bpm = 120, double rate = 48000, double samplePos = 0) {
  Playhead p;
  p.ppq = ppq;
  p.bpm = bpm;
  p.sampleRate = rate;
  p.samplePos = samplePos;
  p.tsNum = 4;
  p.tsDen = 4;
  p.playing = true;
  return p;
}

struct Signal {
  explicit Signal(int n) : left(n), right(n) {
    for (int i = 0; i < n; ++i) {
      left[i] = 0.001 * i;
      right[i] = -0.001 * i;
    }
  }
  const double* const* channels() { ptrs[0] = left.data(); ptrs[1] = right.data(); return ptrs; }
  std::vector<double> left, right;
  const double* ptrs[2];
};

std::vector<AudioBlock> Drain(BlockRing& ring) {
  std::vector<AudioBlock> out;
  while (const AudioBlock* b = ring.Front()) {
    out.push_back(*b);
    ring.PopFront();
  }
  return out;
}

TEST(BlockStream, LongHostBlockIsCutIntoStampedBlocks) {
  BlockRing ring(512);
  BlockStream stream(&ring);
  Signal sig(1300);
  const Playhead p = Playing(8.0, 120, 48000, 1000);
  stream.Push(sig.channels(), 2, 1300, p);

  std::vector<AudioBlock> blocks = Drain(ring);
  ASSERT_EQ(blocks.size(), 3u);
  const int frames[] = {512, 512, 276};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blocks[i].frames, frames[i]);
    EXPECT_EQ(blocks[i].streamFrame, 512u * i);
    EXPECT_EQ(blocks[i].channels, 2);
    EXPECT_EQ(blocks[i].discontinuity, i == 0) << i;
    EXPECT_DOUBLE_EQ(blocks[i].playhead.ppq, 8.0 + 2.0 * (512.0 * i / 48000.0));
    EXPECT_DOUBLE_EQ(blocks[i].playhead.samplePos, 1000.0 + 512 * i);
  }
  EXPECT_EQ(blocks[1].samples[0], static_cast<float>(sig.left[512]));
  EXPECT_EQ(blocks[1].samples[1], static_cast<float>(sig.right[512]));

  // A following host block that continues the timeline is not a discontinuity.
  stream.Push(sig.channels(), 2, 256, Advanced(p, 1300));
  blocks = Drain(ring);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_FALSE(blocks[0].discontinuity);
  EXPECT_EQ(blocks[0].streamFrame, 1300u);
}

TEST(BlockStream, StoppedTransportDoesNotAdvanceOrBreak) {
  BlockRing ring(16);
  BlockStream stream(&ring);
  Signal sig(1024);
  Playhead p = Playing(4.0);
  p.playing = false;
  stream.Push(sig.channels(), 2, 1024, p);
  stream.Push(sig.channels(), 2, 1024, p);
  std::vector<AudioBlock> blocks = Drain(ring);
  ASSERT_EQ(blocks.size(), 4u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].playhead.ppq, 4.0);
    EXPECT_EQ(blocks[i].playhead.samplePos, 0.0);
    EXPECT_EQ(blocks[i].discontinuity, i == 0);
  }
}

TEST(BlockStream, ChangesThatBreakContinuity) {
  struct Case {
    const char* name;
    void (*change)(Playhead&);
    bool discontinuous;
  };
  const Case cases[] = {
      {"nothing", [](Playhead&) {}, false},
      {"tempo +0.0000005", [](Playhead& p) { p.bpm += 0.0000005; }, false},
      {"tempo +0.00001", [](Playhead& p) { p.bpm += 0.00001; }, true},
      {"tempo lost", [](Playhead& p) { p.bpm = std::numeric_limits<double>::quiet_NaN(); }, true},
      {"stop", [](Playhead& p) { p.playing = false; }, true},
      {"loop toggled", [](Playhead& p) { p.looping = true; }, true},
      {"time signature", [](Playhead& p) { p.tsNum = 3; }, true},
      {"jump 0.0005 qn", [](Playhead& p) { p.ppq += 0.0005; }, false},
      {"jump 0.01 qn", [](Playhead& p) { p.ppq += 0.01; }, true},
      {"position lost", [](Playhead& p) { p.ppq = std::numeric_limits<double>::quiet_NaN(); }, true},
  };
  Signal sig(512);
  for (const Case& c : cases) {
    BlockRing ring(8);
    BlockStream stream(&ring);
    const Playhead first = Playing(0.0);
    stream.Push(sig.channels(), 2, 512, first);
    Playhead next = Advanced(first, 512);
    c.change(next);
    stream.Push(sig.channels(), 2, 512, next);
    std::vector<AudioBlock> blocks = Drain(ring);
    ASSERT_EQ(blocks.size(), 2u) << c.name;
    EXPECT_EQ(blocks[1].discontinuity, c.discontinuous) << c.name;
  }
}

TEST(BlockStream, FullRingDropsAndReportsOnNextDelivery) {
  BlockRing ring(512);
  BlockStream stream(&ring);
  Signal sig(512);
  Playhead p = Playing(0.0);
  for (int i = 0; i < 515; ++i) {  // 512 fit, 3 are dropped
    stream.Push(sig.channels(), 2, 512, p);
    p = Advanced(p, 512);
  }
  EXPECT_EQ(ring.Unread(), 512u);
  EXPECT_EQ(stream.Position(), 515u * 512);
  EXPECT_EQ(stream.DroppedSince(), 3u * 512);

  ring.PopFront();
  stream.Push(sig.channels(), 2, 100, p);
  const AudioBlock* last = nullptr;
  while (const AudioBlock* b = ring.Front()) {
    last = b;
    if (ring.Unread() == 1) break;
    ring.PopFront();
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->streamFrame, 515u * 512);
  EXPECT_EQ(last->dropped, 3u * 512);
  EXPECT_TRUE(last->discontinuity);
}

TEST(BlockStream, ResetRestartsAtZeroWithDiscontinuity) {
  BlockRing ring(8);
  BlockStream stream(&ring);
  Signal sig(600);
  stream.Push(sig.channels(), 2, 600, Playing(0));
  stream.Reset();
  Drain(ring);
  stream.Push(sig.channels(), 2, 100, Playing(0));
  std::vector<AudioBlock> blocks = Drain(ring);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].streamFrame, 0u);
  EXPECT_TRUE(blocks[0].discontinuity);
}

TEST(BlockStream, ChannelLayouts) {
  Signal sig(4);
  struct Case {
    const char* name;
    int nCh;
    bool nullRight;
    float expectRight;  // for frame 2
    float expectLeft;
  };
  const Case cases[] = {
      {"stereo", 2, false, static_cast<float>(sig.right[2]), static_cast<float>(sig.left[2])},
      {"mono duplicated", 1, false, static_cast<float>(sig.left[2]), static_cast<float>(sig.left[2])},
      {"missing right pointer", 2, true, 0.0f, static_cast<float>(sig.left[2])},
      {"no input", 0, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    BlockRing ring(4);
    BlockStream stream(&ring);
    const double* ptrs[2] = {sig.left.data(), c.nullRight ? nullptr : sig.right.data()};
    stream.Push(ptrs, c.nCh, 4, Playing(0));
    const AudioBlock* b = ring.Front();
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->samples[4], c.expectLeft) << c.name;
    EXPECT_EQ(b->samples[5], c.expectRight) << c.name;
  }
}

TEST(BlockStream, ZeroFramesPushesNothing) {
  BlockRing ring(4);
  BlockStream stream(&ring);
  Signal sig(1);
  stream.Push(sig.channels(), 2, 0, Playing(0));
  EXPECT_EQ(ring.Unread(), 0u);
  EXPECT_EQ(stream.Position(), 0u);
}

TEST(BlockRing, RejectsSlotCountsThatAreNotPowersOfTwo) {
  BlockRing ring(3);
  EXPECT_EQ(ring.FreeSlot(), nullptr);
  EXPECT_EQ(ring.Front(), nullptr);
}

}  // namespace
}  // namespace zavro
