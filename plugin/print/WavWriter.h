#pragma once
// Streams interleaved 32-bit float audio into a new WAVE file.
//
// File layout (all integers little-endian; 58-byte header, samples right after it):
//
//   off size  content
//    0   4    "RIFF"
//    4   4    RIFF size: 0 while writing, data bytes + 50 after Finalize
//    8   4    "WAVE"
//   12   4    "fmt "
//   16   4    18 (format chunk size)
//   20   2    3 (IEEE float)
//   22   2    channels
//   24   4    sample rate, rounded to the nearest integer (halves away from zero)
//   28   4    byte rate = channels * rate * 4
//   32   2    block align = channels * 4
//   34   2    32 (bits per sample)
//   36   2    0 (format extension size)
//   38   4    "fact"
//   42   4    4 (fact chunk size)
//   46   4    frames per channel: 0 while writing, the frame count after Finalize
//   50   4    "data"
//   54   4    data bytes: 0 while writing, frames * channels * 4 after Finalize
//   58   ...  samples, frame after frame, channels of a frame in order
//
// The 32-bit size fields cap the file at 0xFFFFFFFF bytes, so the data holds at most 0xFFFFFFC5
// bytes (536,870,904 stereo frames, about 3 h 6 min at 48 kHz). Blocks are written whole or not at
// all, so the last few frames before the cap may stay unused. Every chunk size is even: no padding.
//
// Samples go through a 1 MiB stdio buffer with one fwrite per block; the only fsync is in Finalize.
// Open allocates the buffer; nothing else is allocated while writing.
//
// Failures are reported by the boolean results only; the owner decides what the user is told. A
// writer dropped (or aborted) before Finalize deletes its file; a finalized one leaves it in place.
//
// One thread at a time; no locks.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zavro {

class PrintRecorder;
namespace testing {
struct WavWriterTestAccess;
}

class WavWriter {
 public:
  static constexpr uint32_t kHeaderBytes = 58;
  static constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;
  static constexpr uint64_t kMaxDataBytes = kMaxFileBytes - kHeaderBytes;  // 0xFFFFFFC5
  static constexpr size_t kBufferBytes = 1u << 20;

  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file (never replacing anything) and writes the header with zero sizes. False, with
  // nothing touched, for a rate below 1, no channels, a format whose header fields would overflow,
  // or a writer that is already open. False when the file cannot be created; false with the file
  // still open when the header write comes up short (Abort or destroy the writer then).
  [[nodiscard]] bool Open(const std::string& path, double sampleRate, int channels);

  // Appends `frames` interleaved frames. False, writing nothing, when not open or when the frames do
  // not fit under the size cap (compare FramesLeft to tell that apart). False after a short write
  // (disk full): `Frames` is then unchanged but the file may hold part of the block; abort it.
  [[nodiscard]] bool Write(const float* interleaved, uint32_t frames);

  // Frames that still fit under the size cap.
  uint64_t FramesLeft() const;

  // Patches the size fields, syncs and closes. The file stays at Path() whatever the result.
  [[nodiscard]] bool Finalize();

  // Closes the stream if open and deletes the file at Path() (even a finalized one).
  void Abort();

  bool IsOpen() const { return file_ != nullptr; }
  uint64_t Frames() const { return frames_; }
  int Channels() const { return channels_; }
  const std::string& Path() const { return path_; }

 private:
  // Tests reach the size cap through SkipFrames, directly or through a recorder's preset frames.
  friend struct testing::WavWriterTestAccess;
  friend class PrintRecorder;

  // Counts `frames` frames as written while only seeking past them (the file gets a hole that reads
  // as silence), so tests reach the size cap without writing gigabytes.
  [[nodiscard]] bool SkipFrames(uint64_t frames);

  void CloseStream();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer; outlives the stream
  std::string path_;
  int32_t channels_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace zavro
