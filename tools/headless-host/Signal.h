#pragma once
// The host's input signal: a generated test tone or a WAV file, read frame by frame. A file
// shorter than the run repeats; a mono file feeds every channel; extra file channels are dropped.

#include <cstdint>
#include <string>
#include <vector>

namespace zavro::host {

class Signal {
 public:
  // Channel c carries a sine of 220 * (c + 2) Hz at half scale, with a faint deterministic
  // dither so that every sample differs from its neighbours (a pass-through that drops or
  // reorders samples cannot hide).
  static Signal Tone(double sampleRate);
  // Reads a WAV (or any file libsndfile reads); false with `error` set when it cannot.
  static bool FromFile(const std::string& path, Signal& out, std::string& error);

  // Sample of `channel` at `frame` (any frame >= 0).
  double At(int channel, int64_t frame) const;
  double FileSampleRate() const { return fileRate_; }

 private:
  double rate_ = 48000;
  double fileRate_ = 0;
  int fileChannels_ = 0;
  std::vector<double> samples_;  // interleaved file frames; empty for the tone
};

}  // namespace zavro::host
