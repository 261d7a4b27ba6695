// The rules every audio system shares: which tap descriptions it takes, and the format of a tap's
// audio.

#include "live-tap/platform/AudioSystem.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(AudioSystem, TakesTapDescriptionsWithProcessesAUuidAndTheAppsUnmuted) {
  const auto tap = [](std::vector<AudioObjectID> processes, std::string uuid, bool unmuted) {
    TapDescription d;
    d.processes = std::move(processes);
    d.uuid = std::move(uuid);
    d.unmuted = unmuted;
    return d;
  };
  struct Case {
    const char* name;
    TapDescription description;
    bool usable;
  } const cases[] = {
      {"one process", tap({100001}, "A-UUID", true), true},
      {"a process twice", tap({100001, 100001}, "A-UUID", true), true},
      {"no process", tap({}, "A-UUID", true), false},
      {"no UUID", tap({100001}, "", true), false},
      {"the apps muted", tap({100001}, "A-UUID", false), false},
  };
  for (const Case& c : cases) EXPECT_EQ(usableTapDescription(c.description), c.usable) << c.name;
}

TEST(AudioSystem, TapsDeliverPackedFloatPcm) {
  const StreamFormat interleaved = floatTapFormat(48000, 2, true);
  EXPECT_EQ(interleaved.sampleRate, 48000);
  EXPECT_EQ(interleaved.formatID, 0x6c70636du);  // 'lpcm'
  EXPECT_EQ(interleaved.formatFlags, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked);
  EXPECT_EQ(interleaved.bytesPerFrame, 8u);
  EXPECT_EQ(interleaved.bytesPerPacket, 8u);
  EXPECT_EQ(interleaved.framesPerPacket, 1u);
  EXPECT_EQ(interleaved.channelsPerFrame, 2u);
  EXPECT_EQ(interleaved.bitsPerChannel, 32u);

  const StreamFormat perChannel = floatTapFormat(44100, 6, false);
  EXPECT_NE(perChannel.formatFlags & kAudioFormatFlagIsNonInterleaved, 0u);
  EXPECT_EQ(perChannel.bytesPerFrame, 4u);  // one channel per buffer
  EXPECT_EQ(perChannel.channelsPerFrame, 6u);
}

}  // namespace
}  // namespace zavro::livetap
