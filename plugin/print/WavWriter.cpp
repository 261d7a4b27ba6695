#include "plugin/print/WavWriter.h"

#include <sys/types.h>

#include <cmath>
#include <cstring>

#include "plugin/platform/PlatformFiles.h"

namespace zavro {
namespace {

struct HeaderBytes {
  unsigned char bytes[WavWriter::kHeaderBytes];
  size_t size = 0;

  void Tag(const char (&code)[5]) {
    std::memcpy(bytes + size, code, 4);
    size += 4;
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[size++] = static_cast<unsigned char>(v >> (8 * i));
  }
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes[size++] = static_cast<unsigned char>(v >> (8 * i));
  }
};

bool PutU32At(std::FILE* file, long offset, uint32_t v) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, file) == 4;
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) Abort();
}

bool WavWriter::Open(const std::string& path, double sampleRate, int channels) {
  // Written as a negation so that NaN is refused too. The header stores the channel count in 16
  // bits, the block align (channels * 4) in 16 bits and the byte rate in 32 bits: refuse what would
  // wrap instead of writing a header that lies.
  if (!(sampleRate >= 1) || channels <= 0 || file_) return false;
  const double rate = std::round(sampleRate);
  if (channels > 0xFFFF / 4 || rate * channels * 4 > static_cast<double>(kMaxFileBytes)) return false;

  std::FILE* file = platform::CreateNewFile(path);
  if (!file) return false;
  // glibc ignores the size when it picks the buffer itself (it takes the block size, 4 KiB), so
  // the writer supplies the 1 MiB buffer that turns 256 blocks into one write(2).
  buffer_.reset(new char[kBufferBytes]);
  std::setvbuf(file, buffer_.get(), _IOFBF, kBufferBytes);
  file_ = file;
  path_ = path;
  channels_ = channels;
  frames_ = 0;

  const uint32_t r = static_cast<uint32_t>(rate);
  const uint32_t c = static_cast<uint32_t>(channels);
  HeaderBytes h;
  h.Tag("RIFF");
  h.U32(0);
  h.Tag("WAVE");
  h.Tag("fmt ");
  h.U32(18);
  h.U16(3);
  h.U16(static_cast<uint16_t>(c));
  h.U32(r);
  h.U32(c * r * 4);
  h.U16(static_cast<uint16_t>(c * 4));
  h.U16(32);
  h.U16(0);
  h.Tag("fact");
  h.U32(4);
  h.U32(0);
  h.Tag("data");
  h.U32(0);
  return std::fwrite(h.bytes, 1, h.size, file_) == h.size;
}

bool WavWriter::Write(const float* interleaved, uint32_t frames) {
  if (!file_ || frames > FramesLeft()) return false;
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
  if (count == 0) return true;
  if (std::fwrite(interleaved, sizeof(float), count, file_) != count) return false;
  frames_ += frames;
  return true;
}

uint64_t WavWriter::FramesLeft() const {
  if (channels_ <= 0) return 0;
  const uint64_t frameBytes = static_cast<uint64_t>(channels_) * 4;
  const uint64_t bytes = frames_ * frameBytes;
  if (bytes + kHeaderBytes > kMaxFileBytes) return 0;
  return (kMaxDataBytes - bytes) / frameBytes;
}

bool WavWriter::Finalize() {
  if (!file_) return false;
  // Within the cap none of these wraps.
  const uint32_t dataBytes = static_cast<uint32_t>(frames_ * static_cast<uint64_t>(channels_) * 4);
  const bool patched = PutU32At(file_, 4, dataBytes + 50) &&
                       PutU32At(file_, 46, static_cast<uint32_t>(frames_)) &&
                       PutU32At(file_, 54, dataBytes);
  if (!patched) {
    CloseStream();
    return false;
  }
  const bool synced = platform::SyncFile(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  buffer_.reset();
  return synced && closed;
}

void WavWriter::Abort() {
  CloseStream();
  if (!path_.empty()) platform::RemoveFile(path_);
}

bool WavWriter::SkipFrames(uint64_t frames) {
  if (!file_ || frames > FramesLeft()) return false;
  const off_t bytes = static_cast<off_t>(frames * static_cast<uint64_t>(channels_) * 4);
  if (::fseeko(file_, bytes, SEEK_CUR) != 0) return false;
  frames_ += frames;
  return true;
}

void WavWriter::CloseStream() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  buffer_.reset();
}

}  // namespace zavro
