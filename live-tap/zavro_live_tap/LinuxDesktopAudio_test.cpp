// zavro-live-tap's capture on the private Linux desktop when the desktop misbehaves: the audio
// server killed and started again, the session manager restarted or gone, a patchbay removing one of our
// links, the default sink switched to another of the same rate, the tool itself stopped (SIGSTOP),
// and how often its writer wakes. Tests that restart a service of the stack do it through
// scripts/livetap-stack.sh, which leaves it as it was for the tests after them.

#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "live-tap/testing/DesktopStack.h"

namespace zavro::livetap {
namespace {

using namespace testing;

// The last "level" event so far.
Json lastLevel(const Capture& capture) {
  Json last;
  for (const Json& e : capture.process.events(kErr)) {
    if (StringField(e, "event") == "level") last = e;
  }
  return last;
}

TEST_F(LinuxDesktop, CaptureSurvivesTheAudioServerAndReconnectsWhenItIsBack) {
  ToneApp app("Tone", 440, 660);
  auto quitter = std::make_unique<ToneApp>("Quitter", 550, 770);
  Capture capture(app.process.pid());
  Capture ofQuitter(quitter->process.pid());
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(ofQuitter.event("started"));
  ASSERT_TRUE(capture.process.waitForOutput(48000 * 8 / 2, 5s));

  ASSERT_GT(stackServicePid("pipewire"), 0);
  StackRestart restart{"pipewire wireplumber pipewire-pulse"};
  ASSERT_EQ(::kill(stackServicePid("pipewire"), SIGKILL), 0);
  // At once: one error that says so; the session lives on, silent.
  const std::optional<Json> error = capture.event("error", 1, 10s);
  ASSERT_TRUE(error) << "the server's death went unnoticed";
  EXPECT_EQ(StringField(*error, "code"), "device_changed");
  EXPECT_NE(StringField(*error, "message").find("PipeWire audio server stopped"), std::string::npos)
      << *error;
  EXPECT_FALSE(StringField(*error, "detail").empty());
  const int levels = capture.count("level");
  const std::optional<Json> level = capture.event("level", levels + 2, 5s);
  ASSERT_TRUE(level) << "no level after the server went";
  EXPECT_FALSE(BoolField(*level, "sourcePlaying", true));
  // Without a server, `list` refuses at once rather than hanging.
  LiveTapProcess list(LIVETAP_BINARY, inStack({"list"}));
  EXPECT_EQ(list.wait(10s), 2);
  EXPECT_EQ(StringField(list.events(kErr).back(), "code"), "macos_too_old");
  // An app that quits meanwhile ends its capture as ever.
  quitter.reset();
  EXPECT_EQ(ofQuitter.process.wait(10s), 3);
  EXPECT_EQ(ofQuitter.process.eventNames(kErr).back(), "process_exited");

  restart.done = true;
  ASSERT_TRUE(stackScript("restart", "pipewire wireplumber pipewire-pulse"));
  ASSERT_TRUE(capture.event("source_reconnected", 1, 20s)) << "no reconnection after the server came back";
  const std::optional<Json> device = capture.event("device", 2, 1s);
  ASSERT_TRUE(device);
  EXPECT_EQ(StringField(*device, "outputUID"), "zavro_test_48k");
  EXPECT_EQ(capture.count("error"), 1);
  // The app plays again (as a player reconnects to a new server); the capture hears it.
  app.process.send("reopen\n");
  ASSERT_TRUE(app.waitForLine("playing", 2));
  const std::size_t before = capture.process.output().size();
  ASSERT_TRUE(capture.process.waitForOutput(before + 48000 * 8, 10s)) << "no audio after the return";
  expectTone(tail(capture.process.output(), 0.5, 48000), 48000, 440, 660, "after the server's return");
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  expectGraphClean();
}

// A session manager restarted makes a new "default" metadata object: the default sink's later
// changes still reach the capture. (A session manager started against a running server cannot set
// up the test's sinks again, their format being set already, so afterwards the whole audio stack
// is started again for the tests that follow.)
TEST_F(LinuxDesktop, CaptureFollowsTheDefaultSinkAfterTheSessionManagerRestarts) {
  const StackRestart restart{"pipewire wireplumber pipewire-pulse"};
  {
    ToneApp app("Tone", 440, 660);
    Capture capture(app.process.pid());
    ASSERT_TRUE(capture.event("started"));
    ASSERT_TRUE(stackScript("restart", "wireplumber"));
    setDefaultSink("zavro_test_44k");
    EXPECT_TRUE(capture.event("device_changed", 1, 10s)) << "the switch after the restart went unseen";
    EXPECT_TRUE(capture.event("source_reconnected"));
    // The restarted session manager may first name a default of its own choosing (any of the
    // stack's sinks) before it takes ours: the capture must end up on ours.
    bool followed = false;
    for (int n = 2; n <= 4 && !followed; ++n) {
      const std::optional<Json> device = capture.event("device", n);
      if (!device) break;
      followed = StringField(*device, "outputUID") == "zavro_test_44k";
    }
    EXPECT_TRUE(followed) << "the capture did not move to the sink chosen after the restart";
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
    expectGraphClean();
  }
}

// Without a session manager (WirePlumber gone while an app plays) a new capture still starts: it
// taps the app's ports and needs no default sink. It hears the app's tones, "device" says there is
// no output device, and a capture that ran before goes on. (The session manager cannot set up the
// test's sinks again against a running server: the whole audio stack is started again after.)
TEST_F(LinuxDesktop, CaptureStartsWithoutTheSessionManager) {
  ToneApp app("Tone", 440, 660);
  Capture earlier(app.process.pid());
  ASSERT_TRUE(earlier.event("started"));
  ASSERT_TRUE(earlier.process.waitForOutput(48000 * 8, 5s));
  const std::int32_t manager = stackServicePid("wireplumber");
  ASSERT_GT(manager, 0);
  const StackRestart restart{"pipewire wireplumber pipewire-pulse"};
  ASSERT_EQ(::kill(manager, SIGTERM), 0);
  ASSERT_TRUE(eventually(
      [&] {
        std::ifstream stat("/proc/" + std::to_string(manager) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.empty() || line.find(") Z ") != std::string::npos;
      },
      10s))
      << "WirePlumber did not stop";

  Capture capture(app.process.pid());
  const std::optional<Json> device = capture.event("device");
  ASSERT_TRUE(device) << "refused: " << capture.process.errorText();
  EXPECT_EQ(StringField(*device, "outputUID"), "") << *device;
  ASSERT_TRUE(capture.event("started"));
  const std::optional<Json> format = capture.event("format");
  ASSERT_TRUE(format);
  const double rate = AnyField(*format, "sampleRate").get<double>();
  ASSERT_TRUE(capture.process.waitForOutput(static_cast<std::size_t>(rate) * 8 * 2, 10s))
      << "no audio without the session manager";
  expectTone(tail(capture.process.output(), 0.5, rate), rate, 440, 660,
             "without the session manager");
  const std::size_t had = earlier.process.output().size();
  ASSERT_TRUE(earlier.process.waitForOutput(had + 48000 * 8, 10s))
      << "the earlier capture stopped: " << earlier.process.errorText();
  expectTone(tail(earlier.process.output(), 0.5, 48000), 48000, 440, 660, "the earlier capture");

  capture.process.send("stop\n");
  earlier.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  EXPECT_EQ(earlier.process.wait(), 0);
  expectGraphClean();
}

// A patchbay removes one of our links: it is made again at once, and both channels come back.
TEST_F(LinuxDesktop, ALinkOfOursThatSomeoneRemovesIsMadeAgain) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  std::vector<std::int64_t> links;
  ASSERT_TRUE(eventually([&] { return (links = linksIntoCapture()).size() == 2; }, 5s))
      << "the capture never had its two links";
  // The server may give the new link the removed one's id: the audio tells, and the count.
  (void)shell("pw-cli destroy " + std::to_string(links[0]) + " >/dev/null 2>&1");
  const std::size_t before = capture.process.output().size();
  ASSERT_TRUE(capture.process.waitForOutput(before + 48000 * 8, 5s));
  expectTone(tail(capture.process.output(), 0.5, 48000), 48000, 440, 660, "after the patchbay");
  EXPECT_EQ(linksIntoCapture().size(), 2u);
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  expectGraphClean();
}

// Our stream captures the app's ports, not the sink: a switch to another sink of the same rate
// keeps our stream (the same node in the graph) and the audio has no gap, while the events say
// what happened. A busy machine may drop a buffer anywhere (the app's own, too), so the switch is
// made up to three times, back and forth, and one switch without any break must be seen; a capture
// that rebuilds its stream at every switch never gives one.
TEST_F(LinuxDesktop, ASinkSwitchOfTheSameRateLeavesNoGap) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.process.waitForOutput(48000 * 8, 5s));
  const std::int64_t node = captureNode();
  ASSERT_GE(node, 0);
  const std::string sinks[] = {"zavro_test_48k_b", "zavro_test_48k", "zavro_test_48k_b"};
  bool clean = false;
  double worst = 0;
  for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
    const std::size_t atSwitch = capture.process.output().size();
    setDefaultSink(sinks[attempt]);
    ASSERT_TRUE(capture.event("device_changed", attempt + 1));
    ASSERT_TRUE(capture.event("source_reconnected", attempt + 1));
    EXPECT_EQ(StringField(*capture.event("device", attempt + 2), "outputUID"), sinks[attempt]);
    ASSERT_TRUE(capture.process.waitForOutput(atSwitch + 48000 * 8, 5s));
    EXPECT_EQ(captureNode(), node) << "the stream was rebuilt";
    // From a second before the switch to a second after it.
    const std::string audio = capture.process.output();
    const std::size_t from = (atSwitch - std::min<std::size_t>(atSwitch, 48000 * 8)) / 8 * 8;
    const std::vector<float> around = samplesOf(std::string_view(audio).substr(from, 2 * 48000 * 8));
    const double breaks = std::max(largestBreak(around, 0, 440, 48000), largestBreak(around, 1, 660, 48000));
    worst = std::max(worst, breaks);
    clean = breaks < 0.01;
  }
  EXPECT_TRUE(clean) << "every switch left a gap (the largest break " << worst << ")";
  EXPECT_EQ(capture.count("format"), 1) << "the rate did not change";
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  expectGraphClean();
}

// While the tool is stopped the graph goes on without it: the cycles it missed count in
// "dropped", unless the capture was paused meanwhile.
TEST_F(LinuxDesktop, CyclesMissedWhileStoppedCountAsDropped) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    ToneApp app("Tone", 440, 660);
    Capture capture(app.process.pid());
    ASSERT_TRUE(capture.event("started"));
    ASSERT_TRUE(capture.event("level", 1, 5s));
    if (paused) {
      capture.process.send("pause\n");
      ASSERT_TRUE(capture.event("paused"));
      ASSERT_TRUE(capture.event("level", capture.count("level") + 1, 5s));  // one from the pause on
    }
    const std::int64_t before = AnyField(lastLevel(capture), "dropped").get<std::int64_t>();
    const auto stoppedAt = std::chrono::steady_clock::now();
    capture.process.signal(SIGSTOP);
    std::this_thread::sleep_for(1500ms);  // the length of the stop, not a wait for anything
    capture.process.signal(SIGCONT);
    const double stopped = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
    // Two reports after the stop, still paused in the paused case.
    const int levels = capture.count("level");
    const std::optional<Json> level = capture.event("level", levels + 2, 10s);
    ASSERT_TRUE(level);
    const std::int64_t dropped = AnyField(*level, "dropped").get<std::int64_t>() - before;
    if (paused) {
      EXPECT_TRUE(BoolField(*level, "paused", false));
      EXPECT_EQ(dropped, 0) << "time paused counted";
      capture.process.send("resume\n");
      ASSERT_TRUE(capture.event("resumed"));
    } else {
      // At most 8192 frames a cycle at 48 kHz: at least that many cycles went by.
      EXPECT_GE(dropped, static_cast<std::int64_t>(stopped * 48000 / 8192)) << *level;
    }
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
  }
  expectGraphClean();
}

// The writer sleeps until there is audio to write: the whole process wakes about twice a cycle
// (the graph's data thread, then the writer), not hundreds of times a second.
TEST_F(LinuxDesktop, TheToolWakesOnlyForTheAudio) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  const int levels = capture.count("level");
  const std::optional<Json> first = capture.event("level", levels + 1, 5s);
  ASSERT_TRUE(first);
  // Each thread's count, summed (the process's own line counts only its main thread).
  const auto allThreads = [&] {
    std::int64_t sum = 0;
    const std::string base = "/proc/" + std::to_string(capture.process.pid()) + "/task/";
    const std::string list = shell("ls " + base);
    std::istringstream ids(list);
    for (std::int32_t tid; ids >> tid;) {
      std::ifstream status(base + std::to_string(tid) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) sum += std::stoll(line.substr(24));
      }
    }
    return sum;
  };
  const std::int64_t wokeBefore = allThreads();
  const std::optional<Json> last = capture.event("level", levels + 4, 10s);
  const std::int64_t woke = allThreads() - wokeBefore;
  ASSERT_TRUE(last);
  const std::int64_t cycles =
      AnyField(*last, "callbacks").get<std::int64_t>() - AnyField(*first, "callbacks").get<std::int64_t>();
  ASSERT_GT(cycles, 0);
  EXPECT_LE(woke, 3 * cycles + 30) << woke << " wake-ups for " << cycles << " cycles";
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
}

}  // namespace
}  // namespace zavro::livetap
