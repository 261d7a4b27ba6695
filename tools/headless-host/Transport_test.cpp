#include "tools/headless-host/Transport.h"

#include <gtest/gtest.h>

namespace zavro::host {
namespace {

using vst3::ProcessContext;

TEST(TransportTest, ParsesScripts) {
  const struct {
    const char* script;
    bool ok;
    size_t events;
  } cases[] = {
      {"", true, 0},
      {"0:play", true, 1},
      {"0:play,1:tempo=140,2:sig=3/4,3:loop=4-8,4:noloop,5:locate=16,6:stop", true, 7},
      {"play", false, 0},
      {"-1:play", false, 0},
      {"0:jump", false, 0},
      {"0:tempo=0", false, 0},
      {"0:sig=3", false, 0},
      {"0:loop=8-4", false, 0},
      {"x:play", false, 0},
  };
  for (const auto& c : cases) {
    std::vector<TransportEvent> events;
    std::string error;
    EXPECT_EQ(ParseTransportScript(c.script, 48000, events, error), c.ok) << c.script;
    if (c.ok) {
      EXPECT_EQ(events.size(), c.events) << c.script;
    } else {
      EXPECT_FALSE(error.empty()) << c.script;
    }
  }
}

// A transport with the host's clock: Run(blocks, frames) plays that many more blocks and returns
// the context of the last one.
struct Clocked {
  Clocked(const char* script, double rate) : transport(rate, Parse(script, rate)) {}
  static std::vector<TransportEvent> Parse(const char* script, double rate) {
    std::vector<TransportEvent> events;
    std::string error;
    EXPECT_TRUE(ParseTransportScript(script, rate, events, error)) << error;
    return events;
  }
  ProcessContext Run(int blocks, int frames) {
    ProcessContext c{};
    for (int b = 0; b < blocks; ++b) {
      transport.Fill(c, elapsed);
      transport.Advance(frames);
      elapsed += frames;
    }
    return c;
  }
  Transport transport;
  int64_t elapsed = 0;
};

TEST(TransportTest, PlaysAtTheTempoAndStops) {
  Clocked t("0:play,1:stop", 48000);
  ProcessContext c = t.Run(2, 24000);  // second block starts at 0.5 s
  EXPECT_TRUE(c.state & vst3::kPlaying);
  EXPECT_DOUBLE_EQ(c.projectTimeMusic, 1.0);  // 120 bpm: one quarter note per half second
  EXPECT_EQ(c.projectTimeSamples, 24000);
  EXPECT_EQ(c.timeSigNumerator, 4);
  c = t.Run(2, 24000);  // past the stop at 1 s
  EXPECT_FALSE(c.state & vst3::kPlaying);
  EXPECT_DOUBLE_EQ(c.projectTimeMusic, 2.0);
}

TEST(TransportTest, LoopsWrapAndSignaturesMoveBars) {
  Clocked t("0:play,0:loop=0-2", 48000);
  ProcessContext c = t.Run(3, 24000);  // 0, 1, then wrapped from 2 back to 0
  EXPECT_TRUE(c.state & vst3::kCycleActive);
  EXPECT_DOUBLE_EQ(c.projectTimeMusic, 0.0);
  EXPECT_DOUBLE_EQ(c.cycleEndMusic, 2.0);

  Clocked s("0:play,0:tempo=60,5:sig=3/4", 48000);
  c = s.Run(7, 48000);  // one quarter per second; 3/4 from qn 4 (the bar start then)
  EXPECT_DOUBLE_EQ(c.projectTimeMusic, 6.0);
  EXPECT_DOUBLE_EQ(c.barPositionMusic, 4.0);
  c = s.Run(1, 48000);
  EXPECT_DOUBLE_EQ(c.barPositionMusic, 7.0);
  EXPECT_EQ(c.timeSigNumerator, 3);
}

}  // namespace
}  // namespace zavro::host
