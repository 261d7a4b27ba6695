#include "plugin/link/FrameDecoder.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zavro {
namespace {

ByteBuffer TwoFrames() {
  ByteBuffer b;
  AppendJsonFrame(b, R"({"t":"a"})");
  AudioBlock block;
  block.frames = 3;
  block.channels = 2;
  for (int i = 0; i < 6; ++i) block.samples[i] = static_cast<float>(i);
  AppendAudioFrame(b, block);
  return b;
}

ByteBuffer LengthOnly(uint32_t len) {
  return ByteBuffer{static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
                    static_cast<uint8_t>(len >> 24)};
}

TEST(FrameDecoder, ThreeBytesGiveNothing) {
  FrameDecoder d;
  std::vector<Frame> frames;
  EXPECT_TRUE(d.Push("\x05\x00\x00", 3, frames));
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(d.Pending(), 3u);
}

TEST(FrameDecoder, TwoFramesInOneCallInOrder) {
  const ByteBuffer b = TwoFrames();
  FrameDecoder d;
  std::vector<Frame> frames;
  ASSERT_TRUE(d.Push(b.data(), b.size(), frames));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, kFrameJson);
  EXPECT_EQ(frames[0].payload, R"({"t":"a"})");
  EXPECT_EQ(frames[1].type, kFrameAudio);
  EXPECT_EQ(frames[1].payload.size(), 88u + 24u);
  EXPECT_EQ(d.Pending(), 0u);
}

TEST(FrameDecoder, FrameSplitOverThreeCalls) {
  ByteBuffer b;
  AppendJsonFrame(b, R"({"t":"hello"})");
  AppendJsonFrame(b, R"({"t":"next"})");
  const size_t first = 18 + 3;  // the first frame is 18 bytes; stop 3 bytes into the second
  FrameDecoder d;
  std::vector<Frame> frames;
  ASSERT_TRUE(d.Push(b.data(), 2, frames));
  ASSERT_TRUE(d.Push(b.data() + 2, 6, frames));
  EXPECT_TRUE(frames.empty());
  ASSERT_TRUE(d.Push(b.data() + 8, first - 8, frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, R"({"t":"hello"})");
  EXPECT_EQ(d.Pending(), 3u);  // the start of the second frame waits
}

TEST(FrameDecoder, LengthLimits) {
  struct Case {
    uint32_t length;
    bool ok;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{kMaxFrameLength, true}, Case{kMaxFrameLength + 1, false},
                       Case{0xffffffffu, false}}) {
    FrameDecoder d;
    std::vector<Frame> frames;
    const ByteBuffer b = LengthOnly(c.length);
    EXPECT_EQ(d.Push(b.data(), b.size(), frames), c.ok) << c.length;
    EXPECT_TRUE(frames.empty());
  }
}

TEST(FrameDecoder, MaximumFrameIsAwaitedAndDelivered) {
  ByteBuffer b = LengthOnly(kMaxFrameLength);
  b.resize(4 + kMaxFrameLength, 'x');
  b[4] = 9;  // unknown types are delivered
  FrameDecoder d;
  std::vector<Frame> frames;
  ASSERT_TRUE(d.Push(b.data(), b.size() - 1, frames));
  EXPECT_TRUE(frames.empty());
  ASSERT_TRUE(d.Push(b.data() + b.size() - 1, 1, frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, 9);
  EXPECT_EQ(frames[0].payload.size(), kMaxFrameLength - 1);
}

TEST(FrameDecoder, FramesBeforeABadLengthStay) {
  ByteBuffer b;
  AppendJsonFrame(b, "{}");
  const ByteBuffer bad = LengthOnly(0);
  b.insert(b.end(), bad.begin(), bad.end());
  FrameDecoder d;
  std::vector<Frame> frames;
  EXPECT_FALSE(d.Push(b.data(), b.size(), frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, "{}");
}

// Cut the stream at every length: the prefix yields exactly the frames it completes, and the rest
// then yields the others. Pushing byte by byte yields the same frames.
TEST(FrameDecoder, TruncationAtEveryLength) {
  const ByteBuffer b = TwoFrames();
  const size_t firstEnd = 4 + 1 + 9;
  for (size_t cut = 0; cut <= b.size(); ++cut) {
    FrameDecoder d;
    std::vector<Frame> frames;
    ASSERT_TRUE(d.Push(b.data(), cut, frames));
    const size_t expected = cut < firstEnd ? 0 : cut < b.size() ? 1 : 2;
    ASSERT_EQ(frames.size(), expected) << "cut at " << cut;
    ASSERT_TRUE(d.Push(b.data() + cut, b.size() - cut, frames));
    ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
    EXPECT_EQ(d.Pending(), 0u);
  }
  FrameDecoder d;
  std::vector<Frame> frames;
  for (uint8_t byte : b) ASSERT_TRUE(d.Push(&byte, 1, frames));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, R"({"t":"a"})");
}

// Flipping any bit of the stream gives frames, a wait for more, or an error; never more bytes out
// than went in, and never a crash (the sanitizer builds check the memory side).
TEST(FrameDecoder, BitFlips) {
  const ByteBuffer b = TwoFrames();
  for (size_t i = 0; i < b.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      ByteBuffer c = b;
      c[i] ^= static_cast<uint8_t>(1 << bit);
      FrameDecoder d;
      std::vector<Frame> frames;
      const bool ok = d.Push(c.data(), c.size(), frames);
      size_t out = d.Pending();
      for (const Frame& f : frames) out += 5 + f.payload.size();
      if (ok) {
        EXPECT_EQ(out, c.size()) << "byte " << i << " bit " << bit;
      }
      EXPECT_LE(frames.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace zavro
