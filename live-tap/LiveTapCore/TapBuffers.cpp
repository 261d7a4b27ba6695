#include "live-tap/LiveTapCore/TapBuffers.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The loops of the target's processor (x86_64/ or arm64/, chosen by the build).
#include "TapVectors.h"

namespace zavro::livetap {
namespace {

// |x|, or 0 for a sample that is not finite.
float finiteMagnitude(float x) {
  const float a = std::fabs(x);
  return a < std::numeric_limits<float>::infinity() ? a : 0.0f;
}

}  // namespace

BufferRange tapBufferRange(std::int64_t buffers, std::int64_t deviceInputStreams,
                           std::int64_t tapStreams) {
  if (buffers <= 0) return {};
  const std::int64_t start = std::max<std::int64_t>(
      0, std::max(buffers - tapStreams, deviceInputStreams));
  if (tapStreams <= 0 || start >= buffers) return {};
  return {start, buffers};
}

TapInput selectTapBuffers(std::span<const InputBuffer> input, BufferRange range) {
  TapInput taken;
  std::size_t frames = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < input.size(); ++i) {
    const InputBuffer& b = input[i];
    if (!range.contains(static_cast<std::int64_t>(i)) || b.data == nullptr) continue;
    const std::size_t floats = b.byteSize / sizeof(float);
    const int channels = b.channels == 0 ? 1 : static_cast<int>(b.channels);
    frames = std::min(frames, floats / static_cast<std::size_t>(channels));
    if (taken.count < taken.buffers.size()) {
      taken.buffers[taken.count] = {static_cast<const float*>(b.data), floats};
      taken.channels[taken.count] = channels;
      ++taken.count;
    }
  }
  taken.frames = taken.count == 0 ? 0 : frames;
  return taken;
}

namespace {

Lane lane(std::span<const float> buffer, int channel, int channels) {
  Lane l;
  l.stride = static_cast<std::size_t>(channels);
  const auto c = static_cast<std::size_t>(channel);
  if (c >= buffer.size()) return l;  // the buffer is too short to hold even one of its samples
  l.data = buffer.data() + c;
  // One buffer per channel is the common layout: no division for it.
  l.frames = l.stride == 1 ? buffer.size() - c : (buffer.size() - c - 1) / l.stride + 1;
  return l;
}

// The running maximum of magnitudes: a NaN fails the comparison and never enters it; an
// infinity does, and is dealt with once at the end.
float maxMagnitude(float sample, float level) {
  const float a = std::fabs(sample);
  return a > level ? a : level;
}

// Frames of `l` from `first` on.
std::size_t framesFrom(const Lane& l, std::size_t first) {
  return l.frames > first ? l.frames - first : 0;
}

}  // namespace

StereoLanes stereoLanes(std::span<const std::span<const float>> buffers,
                        std::span<const int> channels) {
  std::array<Lane, 2> slots;
  std::size_t found = 0;
  for (std::size_t b = 0; b < buffers.size() && b < channels.size() && found < 2; ++b) {
    for (int c = 0; c < channels[b] && found < 2; ++c) {
      slots[found++] = lane(buffers[b], c, channels[b]);
    }
  }
  if (found == 0) return {};
  return {slots[0], found > 1 ? slots[1] : slots[0]};
}

StereoLanes stereoLanes(const TapInput& taken) {
  return stereoLanes(std::span(taken.buffers.data(), taken.count),
                     std::span(taken.channels.data(), taken.count));
}

float interleaveStereoPeak(const StereoLanes& lanes, std::size_t firstFrame, std::span<float> out) {
  const std::size_t frames = out.size() / 2;
  float* o = out.data();
  const Lane& left = lanes.left;
  const Lane& right = lanes.right;
  const std::size_t both =
      std::min({frames, framesFrom(left, firstFrame), framesFrom(right, firstFrame)});
  float level = 0.0f;
  std::size_t i = 0;
  if (both > 0 && left.stride == 1 && right.stride == 1) {
    const float* l = left.data + firstFrame;
    const float* r = right.data + firstFrame;
    i = vectors::interleaveAndMeter(l, r, both, o, level);
    for (; i < both; ++i) {
      o[2 * i] = l[i];
      o[2 * i + 1] = r[i];
      level = maxMagnitude(r[i], maxMagnitude(l[i], level));
    }
  } else {
    for (; i < both; ++i) {
      const float a = left.data[(firstFrame + i) * left.stride];
      const float b = right.data[(firstFrame + i) * right.stride];
      o[2 * i] = a;
      o[2 * i + 1] = b;
      level = maxMagnitude(b, maxMagnitude(a, level));
    }
  }
  for (; i < frames; ++i) {
    const std::size_t f = firstFrame + i;
    const float a = f < left.frames ? left.data[f * left.stride] : 0.0f;
    const float b = f < right.frames ? right.data[f * right.stride] : 0.0f;
    o[2 * i] = a;
    o[2 * i + 1] = b;
    level = maxMagnitude(b, maxMagnitude(a, level));
  }
  // An infinite sample (or, from the vector loop, a NaN) took the running maximum: measure again,
  // passing over every sample that is not finite. Rare enough that the usual case keeps its
  // single pass.
  if (!(level < std::numeric_limits<float>::infinity())) level = peak(out.first(2 * frames));
  return level;
}

void interleaveStereo(std::span<const std::span<const float>> buffers,
                      std::span<const int> channels, std::size_t frames, std::vector<float>& out) {
  // Resizing without clearing first keeps the old samples instead of zeroing them all again;
  // every sample is written.
  out.resize(2 * frames);
  (void)interleaveStereoPeak(stereoLanes(buffers, channels), 0, out);
}

float peak(std::span<const float> samples) {
  // Several running maxima side by side, combined at the end. A sample that is not finite counts
  // as silence (its magnitude is masked to 0): the peak is reported as a JSON number, which has no
  // infinity, and a NaN fails every comparison anyway. Where the processor has wider loops
  // (TapVectors.h) they take the first samples.
  const std::size_t n = samples.size();
  const float* s = samples.data();
  float lanes[8] = {};
  std::size_t i = vectors::finitePeakLanes(s, n, lanes);
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) lanes[k] = std::max(finiteMagnitude(s[i + k]), lanes[k]);
  }
  float result = 0.0f;
  for (const float m : lanes) result = std::max(m, result);
  for (; i < n; ++i) result = std::max(finiteMagnitude(s[i]), result);
  return result;
}

}  // namespace zavro::livetap
