#include "live-tap/LiveTapCore/TapBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zavro::livetap {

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

// One channel of one buffer: sample i is data[i * stride], for i below `frames`.
struct Lane {
  const float* data = nullptr;
  std::size_t stride = 1;
  std::size_t frames = 0;
};

Lane lane(std::span<const float> buffer, int channel, int channels) {
  Lane l;
  l.stride = static_cast<std::size_t>(channels);
  const auto c = static_cast<std::size_t>(channel);
  if (c >= buffer.size()) return l;  // the buffer is too short to hold even one of its samples
  l.data = buffer.data() + c;
  l.frames = (buffer.size() - c - 1) / l.stride + 1;
  return l;
}

}  // namespace

void interleaveStereo(std::span<const std::span<const float>> buffers,
                      std::span<const int> channels, std::size_t frames, std::vector<float>& out) {
  // Resizing without clearing first keeps the old samples instead of zeroing them all again;
  // every sample is written below.
  out.resize(2 * frames);
  float* o = out.data();

  // The first two channel slots, in buffer order.
  std::array<Lane, 2> slots;
  std::size_t found = 0;
  for (std::size_t b = 0; b < buffers.size() && b < channels.size() && found < 2; ++b) {
    for (int c = 0; c < channels[b] && found < 2; ++c) {
      slots[found++] = lane(buffers[b], c, channels[b]);
    }
  }
  if (found == 0) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  const Lane left = slots[0];
  const Lane right = found > 1 ? slots[1] : slots[0];

  const std::size_t both = std::min({frames, left.frames, right.frames});
  std::size_t i = 0;
  if (left.stride == 1 && right.stride == 1) {
    const float* l = left.data;
    const float* r = right.data;
    for (; i < both; ++i) {
      o[2 * i] = l[i];
      o[2 * i + 1] = r[i];
    }
  } else {
    for (; i < both; ++i) {
      o[2 * i] = left.data[i * left.stride];
      o[2 * i + 1] = right.data[i * right.stride];
    }
  }
  for (; i < frames; ++i) {
    o[2 * i] = i < left.frames ? left.data[i * left.stride] : 0.0f;
    o[2 * i + 1] = i < right.frames ? right.data[i * right.stride] : 0.0f;
  }
}

float peak(std::span<const float> samples) {
  // Eight running maxima side by side, so the compiler can keep them in vector registers; each
  // replaces its value only on a strictly greater sample, which is what lets NaN through unseen.
  // Combining them the same way gives the same value as one running maximum.
  constexpr std::size_t kLanes = 8;
  float m[kLanes] = {};
  std::size_t i = 0;
  for (; i + kLanes <= samples.size(); i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) {
      const float a = std::fabs(samples[i + k]);
      m[k] = a > m[k] ? a : m[k];
    }
  }
  float result = 0.0f;
  for (std::size_t k = 0; k < kLanes; ++k) result = m[k] > result ? m[k] : result;
  for (; i < samples.size(); ++i) {
    const float a = std::fabs(samples[i]);
    result = a > result ? a : result;
  }
  return result;
}

}  // namespace zavro::livetap
