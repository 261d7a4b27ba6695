#include "tools/reference-app/AudioPayload.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "plugin/link/Frame.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

// The payload of the plug-in's own encoding of `block` (the frame without length and type).
std::string PayloadOf(const AudioBlock& block) {
  ByteBuffer frame;
  AppendAudioFrame(frame, block);
  return std::string(frame.begin() + 5, frame.end());
}

TEST(AudioPayload, ReadsEveryFieldThePlugInWrites) {
  AudioBlock b = CountingBlock(123456789012ull, 276, -1.5f);
  b.dropped = 7;
  b.discontinuity = true;
  b.playhead.barStartPpq = 8;
  b.playhead.loopStartPpq = 4;
  b.playhead.loopEndPpq = 12;
  b.playhead.looping = true;
  b.playhead.offline = true;
  b.playhead.tsNum = 7;
  b.playhead.tsDen = 8;
  const std::string payload = PayloadOf(b);

  AudioPayload a;
  std::string reason;
  ASSERT_TRUE(ParseAudioPayload(payload, a, reason)) << reason;
  EXPECT_EQ(a.headerSize, 88);
  EXPECT_EQ(a.version, 1);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.frames, 276u);
  EXPECT_EQ(a.streamFrame, 123456789012ull);
  EXPECT_EQ(a.sampleRate, 48000);
  EXPECT_EQ(a.ppq, b.playhead.ppq);
  EXPECT_EQ(a.barStartPpq, 8);
  EXPECT_EQ(a.bpm, 120);
  EXPECT_EQ(a.samplePos, b.playhead.samplePos);
  EXPECT_EQ(a.loopStartPpq, 4);
  EXPECT_EQ(a.loopEndPpq, 12);
  EXPECT_EQ(a.tsNum, 7);
  EXPECT_EQ(a.tsDen, 8);
  EXPECT_EQ(a.flags, kFlagPlaying | kFlagLooping | kFlagDiscontinuity | kFlagOffline | kFlagDropped);
  EXPECT_EQ(a.dropped, 7u);
  ASSERT_EQ(a.samples.size(), 276u * 2 * 4);
  EXPECT_EQ(std::memcmp(a.samples.data(), b.samples, a.samples.size()), 0);
}

TEST(AudioPayload, NaNStampsStayNaNAndAreNullInTheLog) {
  AudioBlock b = CountingBlock(0, 1, 0);
  b.playhead = Playhead{};
  AudioPayload a;
  std::string reason;
  const std::string payload = PayloadOf(b);
  ASSERT_TRUE(ParseAudioPayload(payload, a, reason)) << reason;
  EXPECT_TRUE(std::isnan(a.ppq));
  const Json j = AudioHeaderJson(a);
  for (const char* key : {"ppq", "barStartPpq", "bpm", "samplePos", "loopStartPpq", "loopEndPpq"})
    EXPECT_TRUE(j[key].is_null()) << key;
  EXPECT_EQ(j["playing"], false);
  EXPECT_EQ(j["discontinuity"], true);
  EXPECT_EQ(j["frames"], 1);
}

TEST(AudioPayload, RefusesMalformedPayloads) {
  const std::string good = PayloadOf(CountingBlock(512, 4, 0));
  auto with = [&](size_t offset, uint8_t value) {
    std::string p = good;
    p[offset] = static_cast<char>(value);
    return p;
  };
  const struct {
    const char* name;
    std::string payload;
    const char* reason;
  } cases[] = {
      {"empty", "", "audio payload shorter than its header"},
      {"header only, cut", good.substr(0, 87), "audio payload shorter than its header"},
      {"header size 89", with(0, 89), "audio header of another size or version"},
      {"version 2", with(2, 2), "audio header of another size or version"},
      {"no channels", with(3, 0), "audio frame without channels or frames"},
      {"no frames", with(4, 0), "audio frame without channels or frames"},
      {"one sample short", good.substr(0, good.size() - 1), "audio payload length does not match its frame count"},
      {"one byte long", good + "x", "audio payload length does not match its frame count"},
      {"frame count 5 for 4", with(4, 5), "audio payload length does not match its frame count"},
  };
  for (const auto& c : cases) {
    AudioPayload a;
    std::string reason;
    EXPECT_FALSE(ParseAudioPayload(c.payload, a, reason)) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

TEST(AudioPayload, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
  const std::string good = PayloadOf(CountingBlock(0, 3, 0));
  for (size_t n = 0; n < good.size(); ++n) {
    AudioPayload a;
    std::string reason;
    // A heap copy of exactly n bytes, so that a read past the end shows under AddressSanitizer.
    const std::string cut = good.substr(0, n);
    EXPECT_FALSE(ParseAudioPayload(cut, a, reason)) << n;
  }
}

}  // namespace
}  // namespace zavro::refapp
