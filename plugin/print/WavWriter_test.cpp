#include "plugin/print/WavWriter.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/testing/PrintTestSupport.h"
#include "plugin/testing/WavWriterTestAccess.h"

namespace zavro {
namespace {

using testing::FileSize;
using testing::ReadBytes;
using testing::TempDir;
using testing::U16At;
using testing::U32At;

std::vector<float> Ramp(size_t count, float start) {
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = start + 0.001f * static_cast<float>(i);
  return v;
}

TEST(WavWriter, HeaderOfAnEmptyStereoFileIsExact) {
  TempDir dir;
  WavWriter w;
  ASSERT_TRUE(w.Open(dir.File("a.wav"), 48000, 2));
  ASSERT_TRUE(w.Finalize());
  const std::vector<unsigned char> expected = {
      'R', 'I', 'F', 'F', 50, 0, 0, 0,  'W', 'A', 'V', 'E',                  // RIFF, size 50
      'f', 'm', 't', ' ', 18, 0, 0, 0,                                       // fmt, size 18
      3, 0, 2, 0,                                                            // IEEE float, 2 channels
      0x80, 0xBB, 0, 0,                                                      // 48000 Hz
      0x00, 0xDC, 0x05, 0,                                                   // 384000 bytes/s
      8, 0, 32, 0, 0, 0,                                                     // align 8, 32 bits, no extension
      'f', 'a', 'c', 't', 4, 0, 0, 0, 0, 0, 0, 0,                            // fact: 0 frames
      'd', 'a', 't', 'a', 0, 0, 0, 0};                                       // data: 0 bytes
  EXPECT_EQ(ReadBytes(dir.File("a.wav")), expected);
  EXPECT_EQ(w.Path(), dir.File("a.wav"));
  EXPECT_FALSE(w.IsOpen());
}

TEST(WavWriter, HeaderWhileWritingHasZeroSizes) {
  TempDir dir;
  WavWriter w;
  ASSERT_TRUE(w.Open(dir.File("a.wav"), 44100, 1));
  const auto samples = Ramp(300, 0.5f);
  ASSERT_TRUE(w.Write(samples.data(), 300));
  ASSERT_EQ(fflush(nullptr), 0);
  const auto b = ReadBytes(dir.File("a.wav"));
  ASSERT_EQ(b.size(), 58u + 1200u);
  EXPECT_EQ(U32At(b, 4), 0u);
  EXPECT_EQ(U32At(b, 46), 0u);
  EXPECT_EQ(U32At(b, 54), 0u);
  EXPECT_EQ(U16At(b, 22), 1u);
  EXPECT_EQ(U32At(b, 28), 44100u * 4);
}

TEST(WavWriter, RateIsRoundedHalfAwayFromZero) {
  struct Case {
    double rate;
    int channels;
    uint32_t written;
  };
  for (const Case c : {Case{44100.4, 2, 44100}, Case{44100.5, 2, 44101}, Case{1.0, 1, 1}, Case{95999.5, 6, 96000}}) {
    TempDir dir;
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.File("a.wav"), c.rate, c.channels)) << c.rate;
    ASSERT_TRUE(w.Finalize());
    const auto b = ReadBytes(dir.File("a.wav"));
    EXPECT_EQ(U32At(b, 24), c.written) << c.rate;
    EXPECT_EQ(U32At(b, 28), c.written * 4 * static_cast<uint32_t>(c.channels)) << c.rate;
    EXPECT_EQ(U16At(b, 32), 4 * c.channels) << c.rate;
    EXPECT_EQ(U16At(b, 22), c.channels) << c.rate;
  }
}

TEST(WavWriter, OpenRefusesBadFormatsAndCreatesNothing) {
  struct Case {
    double rate;
    int channels;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case c : {Case{0.5, 2}, Case{0, 2}, Case{-48000, 2}, Case{nan, 2}, Case{48000, 0},
                       Case{48000, -2}, Case{48000, 16384}, Case{6e8, 2}}) {
    TempDir dir;
    WavWriter w;
    EXPECT_FALSE(w.Open(dir.File("a.wav"), c.rate, c.channels)) << c.rate << " Hz, " << c.channels;
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_FALSE(w.IsOpen());
  }
}

TEST(WavWriter, OpenNeverReplacesAnything) {
  TempDir dir;
  {
    std::FILE* f = std::fopen(dir.File("taken.wav").c_str(), "wb");
    std::fputs("keep", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink(dir.File("elsewhere.wav").c_str(), dir.File("link.wav").c_str()), 0);
  for (const char* name : {"taken.wav", "link.wav"}) {
    WavWriter w;
    EXPECT_FALSE(w.Open(dir.File(name), 48000, 2)) << name;
    w.Abort();  // must not delete what it did not create
  }
  EXPECT_EQ(ReadBytes(dir.File("taken.wav")), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.wav", "taken.wav"}));
}

TEST(WavWriter, OpenTwiceIsRefused) {
  TempDir dir;
  WavWriter w;
  ASSERT_TRUE(w.Open(dir.File("a.wav"), 48000, 2));
  EXPECT_FALSE(w.Open(dir.File("b.wav"), 48000, 2));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.wav"});
}

TEST(WavWriter, ThousandStereoFramesAreWrittenBitExact) {
  TempDir dir;
  WavWriter w;
  ASSERT_TRUE(w.Open(dir.File("a.wav"), 48000, 2));
  const auto samples = Ramp(2000, -1.0f);
  ASSERT_TRUE(w.Write(samples.data(), 512));
  ASSERT_TRUE(w.Write(samples.data() + 1024, 0));
  ASSERT_TRUE(w.Write(samples.data() + 1024, 488));
  EXPECT_EQ(w.Frames(), 1000u);
  ASSERT_TRUE(w.Finalize());

  const auto b = ReadBytes(dir.File("a.wav"));
  ASSERT_EQ(b.size(), 8058u);
  EXPECT_EQ(U32At(b, 4), 8050u);
  EXPECT_EQ(U32At(b, 46), 1000u);
  EXPECT_EQ(U32At(b, 54), 8000u);
  EXPECT_EQ(std::memcmp(b.data() + 58, samples.data(), 8000), 0);
}

TEST(WavWriter, NothingWorksBeforeOpen) {
  WavWriter w;
  const float s[2] = {0, 0};
  EXPECT_FALSE(w.Write(s, 1));
  EXPECT_FALSE(w.Finalize());
  EXPECT_EQ(w.FramesLeft(), 0u);
  w.Abort();  // does nothing
  EXPECT_TRUE(w.Path().empty());
}

TEST(WavWriter, FramesLeftAtTheStart) {
  struct Case {
    int channels;
    uint64_t left;
  };
  for (const Case c : {Case{1, 1073741809}, Case{2, 536870904}, Case{3, 357913936}}) {
    TempDir dir;
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.File("a.wav"), 48000, c.channels));
    EXPECT_EQ(w.FramesLeft(), c.left) << c.channels;
  }
}

// The size cap, reached by skipping (a sparse file) instead of writing 4 GiB.
TEST(WavWriter, TheLastFramesBeforeTheCapAreWrittenWholeOrNotAtAll) {
  TempDir dir;
  WavWriter w;
  ASSERT_TRUE(w.Open(dir.File("a.wav"), 48000, 2));
  ASSERT_TRUE(testing::WavWriterTestAccess::SkipFrames(w, 536870904 - 10));
  ASSERT_EQ(w.FramesLeft(), 10u);

  const auto samples = Ramp(22, 0.25f);
  EXPECT_FALSE(w.Write(samples.data(), 11));
  EXPECT_EQ(w.FramesLeft(), 10u);
  EXPECT_EQ(w.Frames(), 536870894u);
  ASSERT_TRUE(w.Write(samples.data(), 10));
  EXPECT_EQ(w.FramesLeft(), 0u);
  EXPECT_FALSE(w.Write(samples.data(), 1));
  EXPECT_TRUE(w.Write(samples.data(), 0));
  ASSERT_TRUE(w.Finalize());

  const std::string path = dir.File("a.wav");
  EXPECT_EQ(FileSize(path), 58u + 536870904u * 8);
  EXPECT_LE(FileSize(path), 0xFFFFFFFFu);
  const auto header = ReadBytes(path, 0, 58);
  EXPECT_EQ(U32At(header, 4), 0xFFFFFFF2u);
  EXPECT_EQ(U32At(header, 46), 536870904u);
  EXPECT_EQ(U32At(header, 54), 0xFFFFFFC0u);
  const auto tail = ReadBytes(path, 58 + 536870894ull * 8);
  ASSERT_EQ(tail.size(), 80u);
  EXPECT_EQ(std::memcmp(tail.data(), samples.data(), 80), 0);
}

TEST(WavWriter, AnUnfinishedWriterDeletesItsFileAFinishedOneKeepsIt) {
  TempDir dir;
  const auto samples = Ramp(64, 0);
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.File("dropped.wav"), 48000, 2));
    ASSERT_TRUE(w.Write(samples.data(), 32));
  }
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.File("aborted.wav"), 48000, 2));
    ASSERT_TRUE(w.Write(samples.data(), 32));
    w.Abort();
    EXPECT_FALSE(w.IsOpen());
  }
  {
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.File("kept.wav"), 48000, 2));
    ASSERT_TRUE(w.Finalize());
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.wav"});
  {
    // Abort after Finalize deletes the finished file too; the recorder renames instead.
    WavWriter w;
    ASSERT_TRUE(w.Open(dir.File("late.wav"), 48000, 2));
    ASSERT_TRUE(w.Finalize());
    w.Abort();
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.wav"});
}

}  // namespace
}  // namespace zavro
