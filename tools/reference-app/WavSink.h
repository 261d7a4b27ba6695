#pragma once
// The WAV file of the live audio the app received: 32-bit float samples exactly as they arrived,
// one file for the whole run (every stream of every connection, one after the other).
//
// Layout (58-byte header, all little-endian):
//   0  "RIFF", u32 50 + data bytes, "WAVE"
//   12 "fmt ", u32 18, u16 3 (IEEE float), u16 channels, u32 sample rate, u32 bytes per second,
//      u16 bytes per frame, u16 32 bits, u16 0 (no extension)
//   38 "fact", u32 4, u32 frames
//   50 "data", u32 data bytes, then the samples
// The channel count and rate are those of the first block written; blocks with another channel
// count are refused. The header is rewritten by Flush and Close, so a file of an app that was
// killed is short of at most the audio since the last flush. One thread at a time.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zavro::refapp {

class WavSink {
 public:
  WavSink() = default;
  ~WavSink();
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  // Creates (or truncates) the file and writes an empty header.
  [[nodiscard]] bool Open(const std::string& path, std::string& reason);

  // Appends frames of interleaved little-endian float samples (`samples` holds frames x channels
  // of them). False when the file is not open, the channel count differs from the first block's,
  // the 4 GiB format limit is reached or the disk refuses.
  [[nodiscard]] bool Append(uint8_t channels, double sampleRate, std::string_view samples, uint32_t frames);

  // Rewrites the header for the data so far and pushes buffered bytes to the file.
  void Flush();
  // Flush, then close. Safe to call twice.
  void Close();

  uint64_t Frames() const { return frames_; }
  uint8_t Channels() const { return channels_; }
  uint32_t SampleRate() const { return rate_; }

 private:
  bool WriteHeader();

  std::FILE* file_ = nullptr;
  uint8_t channels_ = 0;  // 0 until the first block
  uint32_t rate_ = 48000;
  uint64_t frames_ = 0;
  uint64_t dataBytes_ = 0;
};

}  // namespace zavro::refapp
