#include "tools/reference-app/WavSink.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace zavro::refapp {
namespace {

constexpr uint64_t kHeaderBytes = 58;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

void Put(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

WavSink::~WavSink() { Close(); }

bool WavSink::Open(const std::string& path, std::string& reason) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  channels_ = 0;
  rate_ = 48000;
  frames_ = 0;
  dataBytes_ = 0;
  if (!WriteHeader()) {
    reason = path + ": cannot write the header";
    Close();
    return false;
  }
  return true;
}

bool WavSink::Append(uint8_t channels, double sampleRate, std::string_view samples, uint32_t frames) {
  if (!file_ || channels == 0 || samples.size() != 4ull * frames * channels) return false;
  if (channels_ == 0) {
    channels_ = channels;
    if (std::isfinite(sampleRate) && sampleRate >= 1 && sampleRate <= 4294967295.0)
      rate_ = static_cast<uint32_t>(std::lround(sampleRate));
  }
  if (channels != channels_ || dataBytes_ + samples.size() > kMaxDataBytes) return false;
  // The wire and the file are both little-endian floats: the bytes go through untouched.
  if (std::fwrite(samples.data(), 1, samples.size(), file_) != samples.size()) return false;
  dataBytes_ += samples.size();
  frames_ += frames;
  return true;
}

bool WavSink::WriteHeader() {
  const uint32_t ch = channels_ ? channels_ : 2;
  std::string h;
  h += "RIFF";
  Put(h, kHeaderBytes - 8 + dataBytes_, 4);
  h += "WAVE";
  h += "fmt ";
  Put(h, 18, 4);
  Put(h, 3, 2);
  Put(h, ch, 2);
  Put(h, rate_, 4);
  Put(h, static_cast<uint64_t>(rate_) * ch * 4, 4);
  Put(h, ch * 4, 2);
  Put(h, 32, 2);
  Put(h, 0, 2);
  h += "fact";
  Put(h, 4, 4);
  Put(h, frames_, 4);
  h += "data";
  Put(h, dataBytes_, 4);
  const long end = static_cast<long>(kHeaderBytes + dataBytes_);
  return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size() &&
         std::fseek(file_, end, SEEK_SET) == 0;
}

void WavSink::Flush() {
  if (!file_) return;
  WriteHeader();
  std::fflush(file_);
}

void WavSink::Close() {
  if (!file_) return;
  Flush();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace zavro::refapp
