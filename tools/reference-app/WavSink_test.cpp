#include "tools/reference-app/WavSink.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

using testing::TempDir;

std::string Floats(std::initializer_list<float> values) {
  std::string s;
  for (float v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
  return s;
}

TEST(WavSink, HeaderBytesForThreeStereoFramesAt44100) {
  TempDir tmp;
  WavSink w;
  std::string reason;
  ASSERT_TRUE(w.Open(tmp.File("a.wav"), reason)) << reason;
  const std::string samples = Floats({0.5f, -0.5f, 1, -1, 0.25f, -0.25f});
  ASSERT_TRUE(w.Append(2, 44100, samples, 3));
  w.Close();

  const std::string file = testing::ReadFile(tmp.File("a.wav"));
  const unsigned char expected[58] = {
      'R', 'I', 'F', 'F', 74, 0, 0, 0, 'W', 'A', 'V', 'E',                      // 50 + 24 data bytes
      'f', 'm', 't', ' ', 18, 0, 0, 0, 3, 0, 2, 0,                              // float, 2 channels
      0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 32, 0, 0, 0,                 // 44100, 352800 B/s
      'f', 'a', 'c', 't', 4, 0, 0, 0, 3, 0, 0, 0,                               // 3 frames
      'd', 'a', 't', 'a', 24, 0, 0, 0};
  ASSERT_EQ(file.size(), 58u + 24u);
  EXPECT_EQ(std::memcmp(file.data(), expected, sizeof expected), 0);
  EXPECT_EQ(file.substr(58), samples);
}

TEST(WavSink, KeepsTheFirstBlocksLayoutAndRefusesAnotherChannelCount) {
  TempDir tmp;
  WavSink w;
  std::string reason;
  ASSERT_TRUE(w.Open(tmp.File("a.wav"), reason)) << reason;
  ASSERT_TRUE(w.Append(2, 48000, Floats({1, 2}), 1));
  EXPECT_TRUE(w.Append(2, 96000, Floats({3, 4, 5, 6}), 2));  // the rate of the first block stays
  EXPECT_FALSE(w.Append(1, 48000, Floats({7}), 1));
  EXPECT_FALSE(w.Append(2, 48000, Floats({7, 8, 9}), 2));     // samples short of the count
  EXPECT_EQ(w.Frames(), 3u);
  EXPECT_EQ(w.SampleRate(), 48000u);
  w.Close();
  EXPECT_EQ(testing::ReadFile(tmp.File("a.wav")).substr(58), Floats({1, 2, 3, 4, 5, 6}));
}

TEST(WavSink, FlushMakesTheFileCompleteWhileStillOpen) {
  TempDir tmp;
  WavSink w;
  std::string reason;
  ASSERT_TRUE(w.Open(tmp.File("a.wav"), reason)) << reason;
  ASSERT_TRUE(w.Append(2, 48000, Floats({1, 2, 3, 4}), 2));
  w.Flush();
  const std::string file = testing::ReadFile(tmp.File("a.wav"));
  ASSERT_EQ(file.size(), 58u + 16u);
  EXPECT_EQ(static_cast<unsigned char>(file[54]), 16);  // data size
  ASSERT_TRUE(w.Append(2, 48000, Floats({5, 6}), 1));    // and writing goes on at the end
  w.Close();
  EXPECT_EQ(testing::ReadFile(tmp.File("a.wav")).substr(58), Floats({1, 2, 3, 4, 5, 6}));
}

TEST(WavSink, AnEmptyRunLeavesAValidEmptyFile) {
  TempDir tmp;
  {
    WavSink w;
    std::string reason;
    ASSERT_TRUE(w.Open(tmp.File("a.wav"), reason)) << reason;
  }
  const std::string file = testing::ReadFile(tmp.File("a.wav"));
  ASSERT_EQ(file.size(), 58u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file[4], 50);
}

TEST(WavSink, OpenFailsForAFolderThatDoesNotExist) {
  WavSink w;
  std::string reason;
  EXPECT_FALSE(w.Open("/nonexistent-zref/a.wav", reason));
  EXPECT_NE(reason.find("/nonexistent-zref/a.wav"), std::string::npos);
  EXPECT_FALSE(w.Append(2, 48000, Floats({1, 2}), 1));
}

}  // namespace
}  // namespace zavro::refapp
