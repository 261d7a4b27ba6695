#pragma once
// Reading the payload of an audio frame (type 2) as the plug-in writes it; the byte layout is in
// plugin/link/Frame.h. All fields are little-endian; doubles are raw IEEE 754 bit patterns, so a
// NaN ("the host did not say") arrives as a NaN.
//
// The reader is strict because the reference app is the plug-in's test partner: a header of another
// size or version, a channel count of 0, a frame count of 0 or a sample area whose length does not
// match the counts is reported, never guessed around. Pure functions, any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Json.h"

namespace zavro::refapp {

struct AudioPayload {
  uint16_t headerSize = 0;
  uint8_t version = 0;
  uint8_t channels = 0;
  uint32_t frames = 0;
  uint64_t streamFrame = 0;
  double sampleRate = 0;
  double ppq = 0;
  double barStartPpq = 0;
  double bpm = 0;
  double samplePos = 0;
  double loopStartPpq = 0;
  double loopEndPpq = 0;
  uint16_t tsNum = 0;
  uint16_t tsDen = 0;
  uint32_t flags = 0;
  uint32_t dropped = 0;
  uint32_t reserved = 0;
  // frames x channels interleaved little-endian 32-bit floats, inside the parsed payload.
  std::string_view samples;
};

inline constexpr uint32_t kFlagPlaying = 0x01;
inline constexpr uint32_t kFlagLooping = 0x02;
inline constexpr uint32_t kFlagDiscontinuity = 0x04;
inline constexpr uint32_t kFlagOffline = 0x10;
inline constexpr uint32_t kFlagDropped = 0x20;

// False with a short reason when the payload is not a well-formed version-1 audio payload.
// `out.samples` points into `payload`, which must outlive its use.
[[nodiscard]] bool ParseAudioPayload(std::string_view payload, AudioPayload& out, std::string& reason);

// The header as a JSON object for the message log: every field by name (NaN as null), the flags
// also spelled out as booleans.
Json AudioHeaderJson(const AudioPayload& a);

}  // namespace zavro::refapp
