#pragma once
// Link frames: how the plug-in and the desktop app cut their byte stream into messages.
//
// Every frame on the wire (all integers little-endian):
//
//   offset  width        field
//   0       4            length: bytes after this field = 1 + payload length; receivers accept
//                        1 .. 4,194,304 (kMaxFrameLength)
//   4       1            type: 1 = JSON (both ways), 2 = audio (plug-in to app only)
//   5       length - 1   payload
//
// A JSON payload is one JSON object as UTF-8 text, with no terminator. An audio payload is one
// AudioBlock: an 88-byte header, then the samples as interleaved little-endian 32-bit floats.
//
//   offset  width  audio header field
//   0       u16    header size, always 88
//   2       u8     header version, always 1
//   3       u8     channel count (low byte of `channels`, always 2)
//   4       u32    frame count (1 .. 512)
//   8       u64    streamFrame
//   16      f64    sampleRate    24 f64 ppq          32 f64 barStartPpq   40 f64 bpm
//   48      f64    samplePos     56 f64 loopStartPpq 64 f64 loopEndPpq
//   72      u16    tsNum (0 when negative, else its low 16 bits)
//   74      u16    tsDen (same rule)
//   76      u32    flags: 0x01 playing, 0x02 looping, 0x04 discontinuity, 0x10 offline,
//                  0x20 dropped != 0; every other bit 0
//   80      u32    dropped
//   84      u32    reserved, 0
//   88      4 * frames * channels bytes of samples
//
// Doubles travel as their raw bit patterns, so a NaN ("the host did not say") arrives as a NaN.
// A full block of 512 stereo frames has the length field 4,185 and takes 4,189 bytes on the wire.
//
// Encoders only append to a caller-owned buffer and cannot fail; they check no limit, because the
// plug-in's own frames are far below the receivers' limit. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/audio/BlockRing.h"

namespace zavro {

inline constexpr uint8_t kFrameJson = 1;
inline constexpr uint8_t kFrameAudio = 2;
inline constexpr uint32_t kMaxFrameLength = 4194304;  // 0x400000, type byte included
inline constexpr size_t kAudioHeaderSize = 88;

// A decoded frame. `payload` holds the frame's bytes after the type byte.
struct Frame {
  uint8_t type = 0;
  std::string payload;
};

using ByteBuffer = std::vector<uint8_t>;

// Appends one frame of `type` carrying the n bytes at `data`.
void AppendFrame(ByteBuffer& out, uint8_t type, const void* data, size_t n);

// Appends one JSON frame carrying `text` as it is.
void AppendJsonFrame(ByteBuffer& out, std::string_view text);

// Appends the audio frame of one block; reads `frames` x `channels` samples of it.
void AppendAudioFrame(ByteBuffer& out, const AudioBlock& block);

// The live-start message, hand-formatted so that its key order is fixed:
// {"t":"live.start","sampleRate":<%.17g>,"channels":<n>,"format":"f32le"}
// The rate is written as %.17g writes it in the C locale, whatever the process's locale (a host may
// set one with a decimal comma); a rate that is not finite is written as null.
std::string LiveStartJson(double sampleRate, int channels);

}  // namespace zavro
