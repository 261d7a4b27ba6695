#include "tools/headless-host/Signal.h"

#include <sndfile.h>

#include <cmath>

namespace zavro::host {

Signal Signal::Tone(double sampleRate) {
  Signal s;
  s.rate_ = sampleRate;
  return s;
}

bool Signal::FromFile(const std::string& path, Signal& out, std::string& error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (info.frames <= 0 || info.channels <= 0 || info.frames > (int64_t{1} << 28)) {
    sf_close(file);
    error = path + " holds no usable audio";
    return false;
  }
  Signal s;
  s.fileRate_ = info.samplerate;
  s.fileChannels_ = info.channels;
  s.samples_.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_double(file, s.samples_.data(), info.frames);
  sf_close(file);
  if (got <= 0) {
    error = "cannot read the audio of " + path;
    return false;
  }
  s.samples_.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
  out = std::move(s);
  return true;
}

double Signal::At(int channel, int64_t frame) const {
  if (samples_.empty()) {
    const double t = static_cast<double>(frame) / rate_;
    // A fixed pseudo-random dither (a 32-bit hash of frame and channel), about -90 dBFS.
    uint32_t h = static_cast<uint32_t>(frame) * 2654435761u ^ static_cast<uint32_t>(channel + 1) * 40503u;
    h ^= h >> 15;
    const double dither = (static_cast<double>(h & 0xFFFF) / 65536.0 - 0.5) * 6e-5;
    return 0.5 * std::sin(2.0 * M_PI * 220.0 * (channel + 2) * t) + dither;
  }
  const int64_t frames = static_cast<int64_t>(samples_.size()) / fileChannels_;
  const int64_t f = frame % frames;
  const int c = channel < fileChannels_ ? channel : 0;
  return samples_[static_cast<size_t>(f * fileChannels_ + c)];
}

}  // namespace zavro::host
