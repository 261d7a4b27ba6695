#include "plugin/audio/TransportAdvance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zavro {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal, with NaN equal to NaN (an unknown position must stay unknown).
bool Same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

struct Case {
  const char* name;
  TransportPosition at;
  double frames, bpm, sampleRate;
  TransportPosition expected;
};

TEST(TransportAdvance, MovesWhatIsKnownAndHoldsTheRest) {
  const Case cases[] = {
      {"one second at 120 bpm", {8, 1000}, 48000, 120, 48000, {10, 49000}},
      {"a quarter of a second at 90 bpm", {0, 0}, 11025, 90, 44100, {0.375, 11025}},
      {"no frames", {8, 1000}, 0, 120, 48000, {8, 1000}},
      {"tempo unknown", {8, 1000}, 480, kNaN, 48000, {8, 1480}},
      {"tempo zero", {8, 1000}, 480, 0, 48000, {8, 1480}},
      {"tempo negative", {8, 1000}, 480, -120, 48000, {8, 1480}},
      {"tempo infinite", {8, 1000}, 480, kInf, 48000, {8, 1480}},
      {"no sample rate", {8, 1000}, 480, 120, 0, {8, 1480}},
      {"sample rate NaN", {8, 1000}, 480, 120, kNaN, {8, 1480}},
      {"ppq unknown", {kNaN, 1000}, 480, 120, 48000, {kNaN, 1480}},
      {"ppq infinite", {kInf, 1000}, 480, 120, 48000, {kInf, 1480}},
      {"ppq negative (pre-roll)", {-1, 1000}, 24000, 120, 48000, {0, 25000}},
      {"sample position unknown (negative)", {8, -1}, 480, 120, 48000, {8.02, -1}},
      {"sample position unknown (NaN)", {8, kNaN}, 480, 120, 48000, {8.02, kNaN}},
      {"sample position infinite", {8, kInf}, 480, 120, 48000, {8.02, kInf}},
      {"sample position zero is known", {8, 0}, 480, 120, 48000, {8.02, 480}},
  };
  for (const Case& c : cases) {
    const TransportPosition got = AdvanceTransport(c.at, c.frames, c.bpm, c.sampleRate);
    EXPECT_TRUE(Same(got.ppq, c.expected.ppq) || std::fabs(got.ppq - c.expected.ppq) < 1e-12)
        << c.name << ": ppq " << got.ppq;
    EXPECT_TRUE(Same(got.samplePos, c.expected.samplePos)) << c.name << ": samplePos " << got.samplePos;
  }
}

// The live stream checks that each block continues the previous one by advancing the previous
// stamp, while the framework and the stream stamp each piece from the start of its block: the two
// ways must stay far inside the stream's tolerance of 0.001 quarter notes over a long run.
TEST(TransportAdvance, StepwiseAndDirectAdvancesAgree) {
  const double bpm = 137.3, rate = 44100;
  TransportPosition stepwise{3.25, 12345};
  for (int i = 1; i <= 10000; ++i) {
    stepwise = AdvanceTransport(stepwise, 512, bpm, rate);
    const TransportPosition direct = AdvanceTransport({3.25, 12345}, 512.0 * i, bpm, rate);
    ASSERT_LT(std::fabs(stepwise.ppq - direct.ppq), 1e-9) << "block " << i;
    ASSERT_EQ(stepwise.samplePos, direct.samplePos) << "block " << i;
  }
}

}  // namespace
}  // namespace zavro
