#include "live-tap/LiveTapCore/TapChunk.h"

#include <algorithm>

namespace zavro::livetap {
namespace {

// Writes the stereo output into a space of the queue that may run past the storage's end. The
// split falls between frames unless earlier chunks had an odd length; the frame that straddles it
// then goes through a pair of its own.
float interleaveInto(const StereoLanes& lanes, const DropQueue::Space& space) {
  const std::span<float> first = space.first();
  const std::span<float> second = space.second();
  const std::size_t whole = first.size() / 2;
  float level = interleaveStereoPeak(lanes, 0, first.first(2 * whole));
  std::size_t at = 0;  // the next sample of `second` to write
  if (first.size() % 2 != 0) {
    float pair[2];
    level = std::max(level, interleaveStereoPeak(lanes, whole, pair));
    first.back() = pair[0];
    second.front() = pair[1];
    at = 1;
  }
  const std::size_t next = whole + at;
  return std::max(level, interleaveStereoPeak(lanes, next, second.subspan(at)));
}

// No room for the chunk: it will be refused, but it is still metered, through a small buffer.
float meterOnly(const StereoLanes& lanes, std::size_t frames) {
  constexpr std::size_t kStep = 256;
  float scratch[2 * kStep];
  float level = 0.0f;
  for (std::size_t from = 0; from < frames; from += kStep) {
    const std::size_t n = std::min(kStep, frames - from);
    level = std::max(level, interleaveStereoPeak(lanes, from, std::span(scratch, 2 * n)));
  }
  return level;
}

}  // namespace

float offerTapChunk(const TapInput& taken, DropQueue& queue) {
  if (taken.frames == 0) return 0.0f;
  const StereoLanes lanes = stereoLanes(taken);
  const DropQueue::Space space = queue.reserve(2 * taken.frames);
  const float level = space ? interleaveInto(lanes, space) : meterOnly(lanes, taken.frames);
  (void)queue.offer(space);
  return level;
}

}  // namespace zavro::livetap
