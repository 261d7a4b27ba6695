// zavro-live-tap's capture on the private Linux desktop while the graph changes under it: what
// "dropped" counts (changes that lose nothing count nothing; the tool stopped, the audio server
// away and a forced rate count the cycles whose audio never came), and a rate forced and lifted
// again.

#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "live-tap/testing/DesktopStack.h"

namespace zavro::livetap {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// A "level" event as it came: its counters, when it came, and how much audio had come by then.
struct LevelSeen {
  Json level;
  Clock::time_point at;
  std::size_t output = 0;
  std::int64_t operator[](const char* name) const { return AnyField(level, name).get<std::int64_t>(); }
};

// The next "level" event from now on (one the timer sent on time, unless the tool was held up).
LevelSeen nextLevel(Capture& capture) {
  const std::optional<Json> level = capture.event("level", capture.count("level") + 1, 5s);
  LevelSeen seen{level.value_or(Json()), Clock::now(), capture.process.output().size()};
  EXPECT_TRUE(level) << "no level event";
  return seen;
}

// The graph's rate forced (0: lifted), and lifted again when it goes out of scope.
struct ForcedRate {
  explicit ForcedRate(int rate) { set(rate); }
  ~ForcedRate() { set(0); }
  static void set(int rate) {
    (void)shell("pw-metadata -n settings 0 clock.force-rate " + std::to_string(rate) + " >/dev/null");
  }
};

// Each of these changes the graph without losing any of the app's audio: a new quantum (an app
// that asks for short cycles comes and goes, as games and calls do), or the default sink moving
// to another of the same rate. Each is tried three times (the phase of two sinks' clocks differs
// from one switch to the next). A busy machine may still lose a cycle of its own anywhere (the
// shorter the cycles, the likelier): a try whose audio shows a break does not count, every try
// whose audio has none must leave "dropped" as it was, and at least one try must be whole. A graph
// too slow to run short cycles at all skips them for every node, the app's too, which the app
// counts on the same clock: "dropped" may count those (the clock moved on without anyone, which
// the capture cannot tell from cycles run without it), never more.
TEST_F(LinuxDesktop, ChangesThatLoseNoAudioCountNothingAsDropped) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.process.waitForOutput(48000 * 8, 5s));
  const auto shortCycles = [&](const char* frames) {
    return [&capture, frames](int) {
      ToneApp game("Game", 300, 500, false, {"--latency", frames});
      const std::size_t at = capture.process.output().size();
      EXPECT_TRUE(capture.process.waitForOutput(at + 48000 * 8 / 2, 5s));
    };  // the game quits: the quantum changes back
  };
  struct Change {
    const char* what;
    std::function<void(int attempt)> make;
  } const changes[] = {
      {"an app asking for cycles of 64 frames comes and goes", shortCycles("64")},
      {"an app asking for cycles of 128 frames comes and goes", shortCycles("128")},
      {"the default sink moves to another of the same rate",
       [&](int attempt) {
         const int switches = capture.count("device_changed");
         setDefaultSink(attempt % 2 == 0 ? "zavro_test_48k_b" : "zavro_test_48k");
         EXPECT_TRUE(capture.event("source_reconnected", switches + 1));
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    int whole = 0;
    double worst = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::int64_t skippedBefore = app.skipped();
      const LevelSeen before = nextLevel(capture);
      change.make(attempt);
      ASSERT_TRUE(capture.process.waitForOutput(capture.process.output().size() + 48000 * 8 / 2, 5s));
      const LevelSeen after = nextLevel(capture);
      // What the cycles up to that report carried is written a moment later.
      ASSERT_TRUE(capture.process.waitForOutput(after.output + 48000 * 8 / 5, 5s));
      const std::string audio = capture.process.output();
      const std::vector<float> window =
          samplesOf(std::string_view(audio).substr(before.output / 8 * 8));
      const double breaks =
          std::max(largestBreak(window, 0, 440, 48000), largestBreak(window, 1, 660, 48000));
      worst = std::max(worst, breaks);
      if (breaks >= 0.01) continue;  // a cycle really went missing: try again
      ++whole;
      const std::int64_t skipped = app.skipped() - skippedBefore;
      // The app's count and the capture's reports do not cut the clock at the same cycle: where
      // the graph skipped cycles, one more may fall into the capture's window.
      EXPECT_LE(after["dropped"] - before["dropped"], skipped > 0 ? skipped + 1 : 0)
          << "with the audio whole: " << after.level << " (the app was not run for " << skipped
          << " cycles)";
    }
    EXPECT_GE(whole, 1) << "every try lost audio (the largest break " << worst << ")";
  }
  EXPECT_EQ(capture.count("format"), 1) << "the rate did not change";
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  expectGraphClean();
}

// Audio that never came counts in cycles of the capture: every cycle of the graph's clock from one
// report to a later one was either seen by the tool ("callbacks") or counted in "dropped". The
// cycles lasted 1024 frames at 48 kHz before each loss (at 96 kHz they hold 2048 and last as
// long); the test's own clock measures to a cycle or so at each end.
TEST_F(LinuxDesktop, AudioThatNeverCameCountsInCyclesAsDropped) {
  struct Loss {
    const char* what;
    std::function<void(Capture&, ToneApp&)> lose;
  } const losses[] = {
      {"the tool stopped for a second and a half",
       [](Capture& capture, ToneApp&) {
         capture.process.signal(SIGSTOP);
         std::this_thread::sleep_for(1500ms);  // the length of the stop, not a wait for anything
         capture.process.signal(SIGCONT);
       }},
      {"the audio server away for two seconds",
       [](Capture& capture, ToneApp& app) {
         StackRestart restart{"pipewire wireplumber pipewire-pulse"};
         ASSERT_EQ(::kill(stackServicePid("pipewire"), SIGKILL), 0);
         ASSERT_TRUE(capture.event("error", 1, 10s));
         std::this_thread::sleep_for(2s);  // the length of the outage, not a wait for anything
         restart.done = true;
         ASSERT_TRUE(stackScript("restart", "pipewire wireplumber pipewire-pulse"));
         ASSERT_TRUE(capture.event("source_reconnected", 1, 20s));
         app.process.send("reopen\n");
         ASSERT_TRUE(app.waitForLine("playing", 2));
       }},
      {"the graph's rate forced to 96 kHz",
       [](Capture& capture, ToneApp&) {
         ForcedRate::set(96000);
         const std::optional<Json> format = capture.event("format", 2, 10s);
         ASSERT_TRUE(format);
         EXPECT_EQ(AnyField(*format, "sampleRate").get<double>(), 96000);
       }},
  };
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.what);
    ForcedRate lifted(0);
    ToneApp app("Tone", 440, 660);
    Capture capture(app.process.pid());
    ASSERT_TRUE(capture.event("started"));
    (void)nextLevel(capture);
    const LevelSeen before = nextLevel(capture);
    const double framesPerCycle = 1024;
    ASSERT_NEAR(static_cast<double>(before["tapFrames"]) / before["callbacks"], framesPerCycle, 64)
        << "the graph's cycles are not of 1024 frames: " << before.level;
    loss.lose(capture, app);
    if (::testing::Test::HasFatalFailure()) return;
    (void)nextLevel(capture);  // the first after the loss may come late
    (void)nextLevel(capture);
    const LevelSeen after = nextLevel(capture);
    const double seconds = std::chrono::duration<double>(after.at - before.at).count();
    const double cycles = seconds * 48000 / framesPerCycle;
    const double lost = cycles - static_cast<double>(after["callbacks"] - before["callbacks"]);
    const std::int64_t dropped = after["dropped"] - before["dropped"];
    EXPECT_NEAR(static_cast<double>(dropped), lost, 2.0)
        << cycles << " cycles in " << seconds << " s, " << after.level;
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
  }
  expectGraphClean();
}

// A forced rate moves the capture with the graph ("format"); once it is lifted the graph goes back
// to its own rate as soon as it may (PipeWire keeps a running graph's rate: here, when the app
// pauses), and the capture follows it back, its audio at the rate it announces.
TEST_F(LinuxDesktop, CaptureFollowsTheGraphBackWhenAForcedRateIsLifted) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  ForcedRate forced(96000);
  const std::optional<Json> up = capture.event("format", 2, 10s);
  ASSERT_TRUE(up);
  EXPECT_EQ(AnyField(*up, "sampleRate").get<double>(), 96000);
  ASSERT_TRUE(capture.process.waitForOutput(capture.process.output().size() + 96000 * 8, 5s));
  expectTone(tail(capture.process.output(), 0.5, 96000), 96000, 440, 660, "at the forced rate");

  ForcedRate::set(0);
  app.process.send("pause\n");
  const std::optional<Json> back = capture.event("format", 3, 15s);
  ASSERT_TRUE(back) << "the capture stayed at the forced rate";
  EXPECT_EQ(AnyField(*back, "sampleRate").get<double>(), 48000);
  app.process.send("play\n");
  // Until the app plays again the capture carries its silence.
  ASSERT_TRUE(eventually([&] {
    const std::vector<float> last = tail(capture.process.output(), 0.5, 48000);
    return measure(last, 0, 48000).rms > 0.1;
  }, 10s)) << "the app was not heard again";
  ASSERT_TRUE(capture.process.waitForOutput(capture.process.output().size() + 48000 * 8, 5s));
  expectTone(tail(capture.process.output(), 0.5, 48000), 48000, 440, 660, "back at the graph's rate");
  EXPECT_EQ(capture.count("format"), 3) << "the rate moved again";
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  expectGraphClean();
}

}  // namespace
}  // namespace zavro::livetap
