#include "plugin/link/Frame.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/Json.h"

namespace zavro {
namespace {

uint64_t U64At(const ByteBuffer& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}
uint32_t U32At(const ByteBuffer& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t U16At(const ByteBuffer& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
double F64At(const ByteBuffer& b, size_t at) { return std::bit_cast<double>(U64At(b, at)); }

AudioBlock Block(int frames) {
  AudioBlock b;
  b.frames = frames;
  b.channels = 2;
  for (int i = 0; i < 2 * frames; ++i) b.samples[i] = static_cast<float>(i) * 0.25f - 3.0f;
  return b;
}

TEST(Frame, EmptyJsonText) {
  ByteBuffer out;
  AppendJsonFrame(out, "");
  EXPECT_EQ(out, (ByteBuffer{1, 0, 0, 0, 1}));
}

TEST(Frame, FramesAppend) {
  ByteBuffer out{9};
  AppendJsonFrame(out, "{}");
  AppendFrame(out, 7, "\x01\x02", 2);
  EXPECT_EQ(out, (ByteBuffer{9, 3, 0, 0, 0, 1, '{', '}', 3, 0, 0, 0, 7, 1, 2}));
}

TEST(Frame, AudioFrameLayout) {
  AudioBlock b = Block(276);
  b.streamFrame = 0x0102030405060708ull;
  b.dropped = 0;
  b.discontinuity = true;
  b.playhead.sampleRate = 44100;
  b.playhead.ppq = 12.5;
  b.playhead.barStartPpq = 12;
  b.playhead.bpm = 128;
  b.playhead.samplePos = 1e6;
  b.playhead.loopStartPpq = 4;
  // loopEndPpq stays NaN: it must arrive as NaN
  b.playhead.tsNum = -3;
  b.playhead.tsDen = 0x12345;
  b.playhead.playing = true;
  b.playhead.offline = true;

  ByteBuffer out;
  AppendAudioFrame(out, b);
  ASSERT_EQ(out.size(), 2301u);
  EXPECT_EQ(U32At(out, 0), 2297u);  // 89 + 4 * 552
  EXPECT_EQ(out[4], kFrameAudio);
  const size_t p = 5;
  EXPECT_EQ(U16At(out, p + 0), 88);
  EXPECT_EQ(out[p + 2], 1);
  EXPECT_EQ(out[p + 3], 2);
  EXPECT_EQ(U32At(out, p + 4), 276u);
  EXPECT_EQ(U64At(out, p + 8), 0x0102030405060708ull);
  EXPECT_EQ(F64At(out, p + 16), 44100);
  EXPECT_EQ(F64At(out, p + 24), 12.5);
  EXPECT_EQ(F64At(out, p + 32), 12);
  EXPECT_EQ(F64At(out, p + 40), 128);
  EXPECT_EQ(F64At(out, p + 48), 1e6);
  EXPECT_EQ(F64At(out, p + 56), 4);
  EXPECT_TRUE(std::isnan(F64At(out, p + 64)));
  EXPECT_EQ(U16At(out, p + 72), 0);       // negative numerator
  EXPECT_EQ(U16At(out, p + 74), 0x2345);  // low 16 bits
  EXPECT_EQ(U32At(out, p + 76), 0x01u | 0x04u | 0x10u);  // dropped == 0: bit 5 clear
  EXPECT_EQ(U32At(out, p + 80), 0u);
  EXPECT_EQ(U32At(out, p + 84), 0u);
  for (int i = 0; i < 552; ++i) {
    ASSERT_EQ(U32At(out, p + 88 + 4 * i), std::bit_cast<uint32_t>(b.samples[i])) << "sample " << i;
  }
}

TEST(Frame, AudioFlags) {
  struct Case {
    bool playing, looping, discontinuity, offline;
    uint32_t dropped;
    uint32_t flags;
  };
  const Case cases[] = {
      {false, false, false, false, 0, 0x00}, {true, false, false, false, 0, 0x01},
      {false, true, false, false, 0, 0x02},  {false, false, true, false, 0, 0x04},
      {false, false, false, true, 0, 0x10},  {false, false, true, false, 512, 0x24},
      {true, true, true, true, 7, 0x37},
  };
  for (const auto& c : cases) {
    AudioBlock b = Block(1);
    b.playhead.playing = c.playing;
    b.playhead.looping = c.looping;
    b.discontinuity = c.discontinuity;
    b.playhead.offline = c.offline;
    b.dropped = c.dropped;
    ByteBuffer out;
    AppendAudioFrame(out, b);
    EXPECT_EQ(U32At(out, 5 + 76), c.flags);
    EXPECT_EQ(U32At(out, 5 + 80), c.dropped);
  }
}

TEST(Frame, FullBlockSize) {
  ByteBuffer out;
  AppendAudioFrame(out, Block(512));
  EXPECT_EQ(out.size(), 4189u);
  EXPECT_EQ(U32At(out, 0), 4185u);
}

TEST(LiveStartJson, ExactText) {
  const std::string t = LiveStartJson(48000, 2);
  EXPECT_EQ(t, R"({"t":"live.start","sampleRate":48000,"channels":2,"format":"f32le"})");
  EXPECT_EQ(t.size(), 67u);
  const Json j = ParseJson(t);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["sampleRate"], 48000);
}

TEST(LiveStartJson, SeventeenDigits) {
  EXPECT_EQ(LiveStartJson(44100.5, 2), R"({"t":"live.start","sampleRate":44100.5,"channels":2,"format":"f32le"})");
  EXPECT_EQ(LiveStartJson(44100.1, 2),
            R"({"t":"live.start","sampleRate":44100.099999999999,"channels":2,"format":"f32le"})");
  // The longest doubles still fit the fixed buffer.
  EXPECT_NE(LiveStartJson(-std::numeric_limits<double>::denorm_min(), -2147483647 - 1).find(R"("format":"f32le"})"),
            std::string::npos);
}

// Every finite rate reads back as the same number; a rate that is not finite is written as null, so
// the text is JSON whatever it is given.
TEST(LiveStartJson, EveryRateReadsBackAsJson) {
  const double rates[] = {8000, 44100, 44100.5, 44100.1, 48000, 88200.25, 192000, 1e-300, 1e300,
                          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  for (double rate : rates) {
    const std::string t = LiveStartJson(rate, 2);
    const Json j = ParseJson(t);
    ASSERT_TRUE(j.is_object()) << t;
    ASSERT_TRUE(j["sampleRate"].is_number()) << t;
    EXPECT_EQ(j["sampleRate"].get<double>(), rate) << t;
  }
  for (double rate : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    const std::string t = LiveStartJson(rate, 2);
    EXPECT_EQ(t, R"({"t":"live.start","sampleRate":null,"channels":2,"format":"f32le"})") << rate;
  }
}

// Switches LC_NUMERIC to the first installed locale whose decimal mark is a comma, as a host may do
// for its own user interface, and back again when it goes.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "it_IT.UTF-8",
                             "es_ES.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_NUMERIC, saved_.c_str());
  }
  ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  const char* Name() const { return name_; }

 private:
  std::string saved_;
  const char* name_ = nullptr;
};

TEST(LiveStartJson, TheHostsLocaleDoesNotChangeTheText) {
  CommaDecimalLocale locale;
  if (locale.Name() == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup-deps.sh generates de_DE.UTF-8)";
  }
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);
  ASSERT_STREQ(printed, "0,5") << locale.Name() << " is not in force";
  const std::string t = LiveStartJson(44100.5, 2);
  EXPECT_EQ(t, R"({"t":"live.start","sampleRate":44100.5,"channels":2,"format":"f32le"})") << locale.Name();
  const Json j = ParseJson(t);
  ASSERT_TRUE(j.is_object()) << t;
  EXPECT_EQ(j["sampleRate"], 44100.5);
}

}  // namespace
}  // namespace zavro
