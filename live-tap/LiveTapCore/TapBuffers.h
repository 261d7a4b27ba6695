#pragma once
// The arithmetic of one capture IO callback: which input buffers are the tap's, interleaving them
// into stereo, and metering.
//
// Real-time: everything here may run on the capture's IO thread; nothing allocates except
// `interleaveStereo` when its output must grow, nothing waits.
//
// The aggregate device's input lists the output device's own input streams first and the tap's
// streams last. The tap delivers either one interleaved buffer or one buffer per channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zavro::livetap {

// Half-open range of buffer indices [start, end).
struct BufferRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool empty() const { return start >= end; }
  bool contains(std::int64_t i) const { return i >= start && i < end; }
  friend bool operator==(const BufferRange&, const BufferRange&) = default;
};

// The tap's buffers among `buffers` input buffers: the last `tapStreams`, never reaching into the
// first `deviceInputStreams`. Empty as {0, 0}.
BufferRange tapBufferRange(std::int64_t buffers, std::int64_t deviceInputStreams,
                           std::int64_t tapStreams);

// One buffer of an input buffer list as the system hands it over.
struct InputBuffer {
  const void* data = nullptr;
  std::uint32_t byteSize = 0;
  std::uint32_t channels = 0;  // interleaved channels in the buffer
};

// The tap's buffers taken from one callback's input: those in `range` with data. `frames` is the
// fewest whole frames any of them holds (0 when none was taken). Only the first two are kept,
// because only the first two channels ever reach the output and each buffer holds at least one.
struct TapInput {
  std::array<std::span<const float>, 2> buffers;
  std::array<int, 2> channels{};
  std::size_t count = 0;
  std::size_t frames = 0;
};
TapInput selectTapBuffers(std::span<const InputBuffer> input, BufferRange range);

// One channel of one buffer: sample i is data[i × stride], for i below `frames`.
struct Lane {
  const float* data = nullptr;
  std::size_t stride = 1;
  std::size_t frames = 0;
};

// The two channels that reach the output: the first channel of the buffers is left, the second
// (or the first again, for mono) is right, later channels are ignored. `channels[i]` is the number
// of interleaved channels in `buffers[i]`; a buffer with 0 or fewer contributes none. With no
// channel at all both lanes are empty (the output is silence).
struct StereoLanes {
  Lane left;
  Lane right;
};
StereoLanes stereoLanes(std::span<const std::span<const float>> buffers,
                        std::span<const int> channels);
StereoLanes stereoLanes(const TapInput& taken);

// One pass over the samples: writes frames [firstFrame, firstFrame + out.size() / 2) of the
// interleaved stereo output (left then right; 0 past a lane's end) into `out`, whose size must be
// even, and returns their `peak`.
float interleaveStereoPeak(const StereoLanes& lanes, std::size_t firstFrame, std::span<float> out);

// Replaces `out` with exactly 2 × `frames` samples of the stereo output of `buffers` (see
// `stereoLanes`). Keeps `out`'s storage: it grows only when `frames` does.
void interleaveStereo(std::span<const std::span<const float>> buffers,
                      std::span<const int> channels, std::size_t frames, std::vector<float>& out);

// The largest absolute finite sample, 0 for none: NaN and infinities never become the peak, so the
// result is always a finite number that the "level" line can carry.
float peak(std::span<const float> samples);

}  // namespace zavro::livetap
