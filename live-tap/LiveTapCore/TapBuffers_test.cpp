#include "live-tap/LiveTapCore/TapBuffers.h"

#include "live-tap/LiveTapCore/EventLine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace zavro::livetap {
namespace {

using Floats = std::vector<float>;
using Spans = std::vector<std::span<const float>>;
using Counts = std::vector<int>;

TEST(TapBuffers, RangeIsTheTapsTrailingBuffers) {
  struct Case {
    std::int64_t n, d, t;
    BufferRange expected;
  } const cases[] = {
      {2, 0, 2, {0, 2}}, {3, 1, 2, {1, 3}}, {3, 2, 2, {2, 3}}, {2, 2, 2, {0, 0}},
      {0, 0, 1, {0, 0}}, {2, 0, 0, {0, 0}}, {1, 0, 4, {0, 1}}, {-1, 0, 1, {0, 0}},
      {4, -3, 9, {0, 4}}, {2, 0, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tapBufferRange(c.n, c.d, c.t), c.expected) << c.n << " " << c.d << " " << c.t;
  }
}

TEST(TapBuffers, InterleavesEveryTapLayoutToStereo) {
  const Floats mono{1, 2};
  const Floats stereo{1, -1, 2, -2};
  const Floats left{1, 2}, right{-1, -2};
  const Floats quad{1, -1, 9, 9, 2, -2, 9, 9};
  const Floats shortMono{1};
  struct Case {
    const char* what;
    Spans buffers;
    Counts channels;
    std::size_t frames;
    Floats expected;
  } const cases[] = {
      {"mono to both sides", {mono}, {1}, 2, {1, 1, 2, 2}},
      {"one interleaved stereo buffer", {stereo}, {2}, 2, {1, -1, 2, -2}},
      {"two mono buffers", {left, right}, {1, 1}, 2, {1, -1, 2, -2}},
      {"four channels keep the first two", {quad}, {4}, 2, {1, -1, 2, -2}},
      {"no buffers give zeros", {}, {}, 2, {0, 0, 0, 0}},
      {"a buffer without channels adds none", {stereo, mono}, {0, 1}, 2, {1, 1, 2, 2}},
      {"short buffers pad with zeros", {shortMono}, {1}, 3, {1, 1, 0, 0, 0, 0}},
      {"short right side pads with zeros", {left, shortMono}, {1, 1}, 2, {1, 1, 2, 0}},
      {"zero frames", {stereo}, {2}, 0, {}},
  };
  for (const Case& c : cases) {
    Floats out{7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    interleaveStereo(c.buffers, c.channels, c.frames, out);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

// The definition, sample by sample, for comparing the fast paths against.
Floats referenceInterleave(const std::vector<Floats>& buffers, const Counts& channels,
                           std::size_t frames) {
  std::vector<std::pair<std::size_t, int>> slots;
  for (std::size_t b = 0; b < buffers.size(); ++b) {
    for (int c = 0; c < channels[b]; ++c) slots.emplace_back(b, c);
  }
  Floats out;
  if (slots.empty()) return Floats(2 * frames, 0.0f);
  const auto sample = [&](std::pair<std::size_t, int> slot, std::size_t i) {
    const Floats& buffer = buffers[slot.first];
    const std::size_t at = static_cast<std::size_t>(slot.second) +
                           static_cast<std::size_t>(channels[slot.first]) * i;
    return at < buffer.size() ? buffer[at] : 0.0f;
  };
  for (std::size_t i = 0; i < frames; ++i) {
    out.push_back(sample(slots[0], i));
    out.push_back(sample(slots.size() > 1 ? slots[1] : slots[0], i));
  }
  return out;
}

TEST(TapBuffers, InterleavingMatchesTheDefinitionForManyLayouts) {
  std::mt19937 rng(5);
  const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Floats out;
  for (int round = 0; round < 500; ++round) {
    std::vector<Floats> buffers(static_cast<std::size_t>(pick(0, 3)));
    Counts channels;
    for (Floats& b : buffers) {
      b.resize(static_cast<std::size_t>(pick(0, 40)));
      for (float& f : b) f = static_cast<float>(pick(-1000, 1000));
      channels.push_back(pick(-1, 4));
    }
    const auto frames = static_cast<std::size_t>(pick(0, 24));
    const Spans spans(buffers.begin(), buffers.end());
    interleaveStereo(spans, channels, frames, out);
    EXPECT_EQ(out, referenceInterleave(buffers, channels, frames)) << "round " << round;
  }
}

// The single pass writes any stretch of frames of the same output and meters exactly what it
// wrote, whatever the samples hold.
TEST(TapBuffers, InterleavingFromAnyFrameMetersWhatItWrites) {
  std::mt19937 rng(11);
  const auto pick = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -3.0f};
  for (int round = 0; round < 500; ++round) {
    std::vector<Floats> buffers(static_cast<std::size_t>(pick(0, 3)));
    Counts channels;
    for (Floats& b : buffers) {
      b.resize(static_cast<std::size_t>(pick(0, 60)));
      for (float& f : b) {
        f = pick(0, 9) == 0 ? specials[pick(0, 4)] : static_cast<float>(pick(-1000, 1000)) / 999;
      }
      channels.push_back(pick(-1, 3));
    }
    const auto frames = static_cast<std::size_t>(pick(0, 30));
    const Spans spans(buffers.begin(), buffers.end());
    const Floats whole = referenceInterleave(buffers, channels, frames);
    const auto from = static_cast<std::size_t>(pick(0, static_cast<int>(frames)));
    Floats part(2 * (frames - from), 7.0f);
    const float level = interleaveStereoPeak(stereoLanes(spans, channels), from, part);
    const Floats expected(whole.begin() + static_cast<std::ptrdiff_t>(2 * from), whole.end());
    ASSERT_EQ(part.size(), expected.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
      // Bit for bit, so that NaN samples are compared too.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(part[i]), std::bit_cast<std::uint32_t>(expected[i]))
          << "round " << round << " sample " << i;
    }
    EXPECT_EQ(level, peak(expected)) << "round " << round;
  }
}

TEST(TapBuffers, InterleavingKeepsTheOutputsStorage) {
  const Floats left(480, 0.25f), right(480, -0.25f);
  const Spans buffers{left, right};
  Floats out;
  interleaveStereo(buffers, Counts{1, 1}, 480, out);
  const std::size_t capacity = out.capacity();
  const float* storage = out.data();
  interleaveStereo(buffers, Counts{1, 1}, 480, out);
  interleaveStereo(buffers, Counts{1, 1}, 100, out);
  EXPECT_EQ(out.capacity(), capacity);
  EXPECT_EQ(out.data(), storage);
  EXPECT_EQ(out.size(), 200u);
}

TEST(TapBuffers, PeakIsTheLargestAbsoluteSampleIgnoringNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(peak(Floats{}), 0.0f);
  EXPECT_EQ(peak(Floats{-0.5f, 0.25f}), 0.5f);
  EXPECT_EQ(peak(Floats{nan, 0.25f, nan}), 0.25f);
  EXPECT_EQ(peak(Floats{nan}), 0.0f);
  EXPECT_EQ(peak(Floats{-0.0f}), 0.0f);
  // Long enough to use every lane and the tail, with the maximum in each position in turn.
  for (std::size_t at = 0; at < 21; ++at) {
    Floats samples(21, 0.125f);
    samples[(at + 3) % 21] = nan;
    samples[at] = -0.75f;
    EXPECT_EQ(peak(samples), 0.75f) << at;
  }
}

// The peak is reported as a JSON number, which cannot be infinite: an infinite sample would turn
// the whole "level" line into {"event":"level"}. Non-finite samples never become the peak, wherever
// they sit (vector lanes or the tail).
TEST(TapBuffers, PeakSkipsNonFiniteSamples) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(peak(Floats{1.0f, inf}), 1.0f);
  EXPECT_EQ(peak(Floats{-inf, -0.5f}), 0.5f);
  EXPECT_EQ(peak(Floats{inf, -inf, nan}), 0.0f);
  EXPECT_EQ(peak(Floats{std::numeric_limits<float>::max(), inf}),
            std::numeric_limits<float>::max());
  for (std::size_t at = 0; at < 37; ++at) {
    Floats samples(37, -0.125f);
    samples[at] = at % 2 ? inf : -inf;
    samples[(at + 5) % 37] = 0.625f;
    EXPECT_EQ(peak(samples), 0.625f) << at;
  }

  const Floats loud{0.25f, -inf, 0.5f, inf};
  const std::string line =
      eventLine("level", {{"peak", peak(loud)}, {"dropped", 4}, {"callbacks", 9}});
  EXPECT_EQ(line, "{\"callbacks\":9,\"dropped\":4,\"event\":\"level\",\"peak\":0.5}\n");
}

TEST(TapBuffers, PeakMatchesOneRunningMaximumForManyInputs) {
  std::mt19937 rng(9);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f,
                            std::numeric_limits<float>::infinity(), -2.0f};
  for (int round = 0; round < 300; ++round) {
    Floats samples(std::uniform_int_distribution<std::size_t>(0, 70)(rng));
    for (float& f : samples) {
      f = std::uniform_real_distribution<float>(-1, 1)(rng);
      if (rng() % 16 == 0) f = specials[rng() % 4];
    }
    float expected = 0.0f;
    for (const float f : samples) {
      if (std::isfinite(f) && std::fabs(f) > expected) expected = std::fabs(f);
    }
    EXPECT_EQ(peak(samples), expected) << "round " << round;
  }
}

TEST(TapBuffers, SelectsTheTapsBuffersAndTheirCommonFrames) {
  const Floats device(64, 9), left(10, 1), right(8, -1);
  const InputBuffer input[] = {
      {device.data(), 256, 1},
      {left.data(), 40, 1},
      {right.data(), 32, 0},  // a channel count of 0 counts as 1
  };
  const TapInput taken = selectTapBuffers(input, tapBufferRange(3, 1, 2));
  ASSERT_EQ(taken.count, 2u);
  EXPECT_EQ(taken.frames, 8u);
  EXPECT_EQ(taken.buffers[0].data(), left.data());
  EXPECT_EQ(taken.buffers[1].size(), 8u);
  EXPECT_EQ(taken.channels[1], 1);

  const InputBuffer nullData[] = {{nullptr, 40, 2}};
  EXPECT_EQ(selectTapBuffers(nullData, {0, 1}).frames, 0u);
  EXPECT_EQ(selectTapBuffers(input, {}).count, 0u);
  const InputBuffer odd[] = {{left.data(), 39, 2}};  // 9 whole floats, 4 whole frames
  EXPECT_EQ(selectTapBuffers(odd, {0, 1}).frames, 4u);
}

}  // namespace
}  // namespace zavro::livetap
