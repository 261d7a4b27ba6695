// zavro-live-tap on a real Linux desktop: the program against a private PipeWire (null sinks at
// 48 kHz, the default, and 44.1 kHz), an Xvfb X server with openbox, and a system bus with a mock logind,
// all started by scripts/livetap-stack.sh as a test fixture. Apps are zavro-tone-app processes that
// play a tone pair (left, right). Audio is checked by its content (level and dominant frequency
// per channel), never by its bytes: the graph resamples and mixes. After every capture the graph
// itself is asked whether anything of ours is left.
//
// The stack's folder comes in ZAVRO_LIVETAP_STACK; without it the tests are skipped.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include "live-tap/testing/DesktopStack.h"

namespace zavro::livetap {
namespace {

using namespace testing;

TEST_F(LinuxDesktop, ListShowsAppsWithStreamsAndWhetherTheyPlay) {
  ToneApp playing("Playing Tone", 440, 660);
  ToneApp paused("Paused Tone", 440, 660);
  ToneApp silent("No Stream", 0, 0, true);
  paused.process.send("pause\n");

  // The paused node leaves "running" a moment after the pause: list until it has.
  Json list;
  std::int32_t listPid = 0;
  const bool pausedSeen = eventually([&] {
    LiveTapProcess run(LIVETAP_BINARY, inStack({"list"}));
    EXPECT_EQ(run.wait(), 0);
    listPid = run.pid();
    list = ParseJson(run.output());
    for (const Json& app : list) {
      if (AnyField(app, "pid") == paused.process.pid()) return !BoolField(app, "playing", true);
    }
    return false;
  }, 5s, 50ms);
  ASSERT_TRUE(list.is_array()) << list;
  EXPECT_TRUE(pausedSeen) << "the paused app was never listed as not playing: " << list;
  std::map<std::int64_t, Json> byPid;
  for (const Json& app : list) byPid[AnyField(app, "pid").get<std::int64_t>()] = app;
  ASSERT_TRUE(byPid.contains(playing.process.pid())) << list;
  ASSERT_TRUE(byPid.contains(paused.process.pid())) << list;
  EXPECT_EQ(byPid[playing.process.pid()],
            Json({{"bundleId", ""}, {"name", "Playing Tone"}, {"pid", playing.process.pid()},
                  {"playing", true}, {"processes", 1}}));
  EXPECT_EQ(byPid[paused.process.pid()],
            Json({{"bundleId", ""}, {"name", "Paused Tone"}, {"pid", paused.process.pid()},
                  {"playing", false}, {"processes", 1}}));
  EXPECT_FALSE(byPid.contains(silent.process.pid())) << "a process with no stream is no audio app";
  EXPECT_FALSE(byPid.contains(listPid)) << "the tool lists itself";
}

// With an X server, the app of a stream is the nearest process with a window: a player started by
// a windowed app (another program) is that app's audio.
TEST_F(LinuxDesktop, ListNamesTheWindowedAppThatStartedThePlayer) {
  LiveTapProcess app("/bin/sh", inStack({"-c",
                                         "paplay --raw --format=s16le --rate=48000 --channels=2 "
                                         "/dev/zero & exec \"$0\" --name 'Windowed Player' "
                                         "--silent --window",
                                         TONE_APP_BINARY}));
  const std::string children = "/proc/" + std::to_string(app.pid()) + "/task/" +
                               std::to_string(app.pid()) + "/children";
  std::int64_t player = 0;
  ASSERT_TRUE(eventually([&] { return static_cast<bool>(std::ifstream(children) >> player); }, 5s))
      << "the shell started no player";
  // The window maps a moment after the player starts, and the app's name comes with its
  // connection to the graph; until then the player is an app of its own. Ask until the list
  // settles: the windowed app listed under its name, the player not.
  const Json expected = {{"bundleId", ""}, {"name", "Windowed Player"}, {"pid", app.pid()},
                         {"playing", true}, {"processes", 1}};
  Json entry;
  Json list;
  const auto listedApart = [&] {
    for (const Json& e : list) {
      if (AnyField(e, "pid") == player) return true;
    }
    return false;
  };
  const bool settled = eventually([&] {
    LiveTapProcess run(LIVETAP_BINARY, inStack({"list"}));
    EXPECT_EQ(run.wait(), 0);
    list = ParseJson(run.output());
    entry = Json();
    for (const Json& e : list) {
      if (AnyField(e, "pid") == app.pid()) entry = e;
    }
    return entry == expected && !listedApart();
  }, 10s, 50ms);
  EXPECT_TRUE(settled) << "the list never named the windowed app alone: " << list;
  EXPECT_EQ(entry, expected);
  for (const Json& e : list) EXPECT_NE(AnyField(e, "pid"), player) << "the player is listed apart";
  ::kill(static_cast<pid_t>(player), SIGTERM);
}

TEST_F(LinuxDesktop, CaptureDeliversTheAppsToneWhileTheAppStaysAudible) {
  ToneApp app("Tone", 440, 660);
  // What the app's own sink plays meanwhile, from the sink's monitor.
  LiveTapProcess monitor("/usr/bin/parecord",
                         inStack({"--raw", "--device=zavro_test_48k.monitor", "--format=float32le",
                                  "--rate=48000", "--channels=2", "--latency-msec=20"}));
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  const std::vector<std::string> names = capture.process.eventNames(kErr);
  EXPECT_EQ(names, (std::vector<std::string>{"tap_created", "format", "device", "processes", "started"}));
  EXPECT_EQ(AnyField(*capture.event("format"), "sampleRate"), 48000.0);
  EXPECT_EQ(StringField(*capture.event("device"), "outputUID"), "zavro_test_48k");
  EXPECT_EQ(AnyField(*capture.event("processes"), "pids"), Json::array({app.process.pid()}));

  ASSERT_TRUE(capture.process.waitForOutput(48000 * 8 * 3 / 2, 5s));
  const std::size_t heard = monitor.output().size();
  const std::optional<Json> level = capture.event("level");
  ASSERT_TRUE(level);
  EXPECT_TRUE(BoolField(*level, "sourcePlaying"));
  EXPECT_GT(AnyField(*level, "peak").get<double>(), 0.2);
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  EXPECT_EQ(capture.process.eventNames(kErr).back(), "stopped");
  // Nothing but audio on standard output: whole stereo frames of finite samples within full scale
  // (a line of text read as floats would not be).
  const std::string audio = capture.process.output();
  EXPECT_EQ(audio.size() % 8, 0u);
  const std::vector<float> all = samplesOf(audio);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](float v) { return std::isfinite(v) && std::fabs(v) <= 1; }));
  expectTone(tail(audio, 1.0, 48000), 48000, 440, 660, "captured");
  EXPECT_GT(heard, 48000u * 8 / 2);
  expectTone(tail(monitor.output(), 0.5, 48000), 48000, 440, 660, "the sink during the capture");
  monitor.signal(SIGTERM);
  expectGraphClean();
}

TEST_F(LinuxDesktop, CaptureFollowsAHelperThatReplacesTheLastOne) {
  ToneApp app("Browser", 0, 0, true);
  app.process.send("spawn 440 660\n");
  const std::int32_t first = app.helper(1);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(app.waitForLine("playing"));
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  EXPECT_EQ(AnyField(*capture.event("processes"), "pids"), Json::array({first}));

  app.process.send("spawn 550 770\n");
  const std::int32_t second = app.helper(2);
  const std::optional<Json> followed = capture.event("processes", 2);
  ASSERT_TRUE(followed) << "the new helper was not followed";
  EXPECT_EQ(StringField(*followed, "how"), "updated");
  EXPECT_EQ(AnyField(*followed, "pids"), Json::array({second}));
  const std::size_t before = capture.process.output().size();
  ASSERT_TRUE(capture.process.waitForOutput(before + 48000 * 8, 5s));
  expectTone(tail(capture.process.output(), 0.5, 48000), 48000, 550, 770, "after the replacement");
  capture.process.closeInput();  // the end of standard input ends it quietly
  EXPECT_EQ(capture.process.wait(), 0);
  EXPECT_EQ(capture.process.eventNames(kErr).back(), "level");
  expectGraphClean();
}

// The stream runs at the rate the graph negotiates for it: after a switch to the 44.1 kHz sink
// it moves there with the app (a "format" of 44100), unless the graph keeps it at its rate and
// converts (no "format"); either way the audio is the app's tones at the announced rate.
TEST_F(LinuxDesktop, CaptureFollowsTheDefaultSinkToAnotherRate) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  setDefaultSink("zavro_test_44k");
  ASSERT_TRUE(capture.event("device_changed"));
  ASSERT_TRUE(capture.event("source_reconnected"));
  EXPECT_EQ(StringField(*capture.event("device", 2), "outputUID"), "zavro_test_44k");
  const std::optional<Json> format = capture.event("format", 2, 5s);
  const double rate = format ? AnyField(*format, "sampleRate").get<double>() : 48000.0;
  if (format) {
    EXPECT_EQ(rate, 44100.0);
  }
  const std::size_t before = capture.process.output().size();
  ASSERT_TRUE(capture.process.waitForOutput(before + static_cast<std::size_t>(rate) * 8, 5s))
      << "no audio after the switch";
  expectTone(tail(capture.process.output(), 0.5, rate), rate, 440, 660, "after the switch");
  capture.process.signal(SIGTERM);  // ends at once, no clean-up of its own: the server's
  EXPECT_EQ(capture.process.wait(), 0);
  expectGraphClean();
}

TEST_F(LinuxDesktop, TheAppQuittingEndsTheCaptureWithThree) {
  auto app = std::make_unique<ToneApp>("Tone", 440, 660);
  const std::int32_t pid = app->process.pid();
  Capture capture(pid);
  ASSERT_TRUE(capture.event("started"));
  app.reset();
  EXPECT_EQ(capture.process.wait(5s), 3);
  EXPECT_EQ(capture.process.events(kErr).back(), Json({{"event", "process_exited"}, {"pid", pid}}));
  expectGraphClean();
}

TEST_F(LinuxDesktop, PauseResumeAndStop) {
  ToneApp app("Tone", 440, 660);
  Capture capture(app.process.pid());
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.process.waitForOutput(48000 * 8 / 4, 5s));
  capture.process.send(" pause \r\n");
  ASSERT_TRUE(capture.event("paused"));
  // A callback already past the pause check may still hand over a chunk, and the writer may be
  // writing its last batch: the output is measured from the second report after the pause on, a
  // whole report interval later, and must not grow until the next.
  const std::vector<std::string> names = capture.process.eventNames(kErr);
  const int levels = static_cast<int>(std::count(names.begin(), names.end(), "level"));
  ASSERT_TRUE(capture.event("level", levels + 2, 3s));
  const std::size_t paused = capture.process.output().size();
  const std::optional<Json> level = capture.event("level", levels + 3, 3s);
  ASSERT_TRUE(level);
  EXPECT_TRUE(BoolField(*level, "paused"));
  EXPECT_EQ(capture.process.output().size(), paused) << "audio while paused";
  capture.process.send("resume\n");
  ASSERT_TRUE(capture.event("resumed"));
  ASSERT_TRUE(capture.process.waitForOutput(paused + 48000 * 8 / 2, 5s));
  expectTone(tail(capture.process.output(), 0.4, 48000), 48000, 440, 660, "after resume");
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  EXPECT_EQ(capture.process.eventNames(kErr).back(), "stopped");
  expectGraphClean();
}

TEST_F(LinuxDesktop, CaptureOfAProcessWithoutAudioEndsWhenItQuits) {
  auto app = std::make_unique<ToneApp>("No Stream", 0, 0, true);
  Capture capture(app->process.pid());
  ASSERT_TRUE(capture.event("waiting_for_audio"));
  app.reset();
  EXPECT_EQ(capture.process.wait(5s), 3);
  EXPECT_EQ(capture.process.eventNames(kErr),
            (std::vector<std::string>{"waiting_for_audio", "process_exited"}));
}

// The push-to-talk watcher on the stack. X input and standard input reach it on two threads, so a
// key pressed right after a control line was written may be handled before the line. `bind` and
// `captureOn` make the order certain with a marker key (F12, the Mac's 111) that no test presses
// otherwise; the marker's own lines are left out of `lines`.
struct Ptt {
  LiveTapProcess process;
  std::vector<std::pair<std::size_t, std::size_t>> markerLines;  // [from, to) of events(kOut)

  explicit Ptt(std::vector<std::string> extra = {})
      : process(LIVETAP_BINARY, inStack({"ptt"}, std::move(extra))) {}

  // The lines after "ready", shortened: "down", "up:<reason>", "capture:<type>:<key>:<mods>",
  // "focus" (unless `focus` is false: windows of earlier tests may still be going away); none of
  // the marker's.
  std::vector<std::string> lines(bool focus = true) const {
    std::vector<std::string> out;
    const std::vector<Json> events = process.events(kOut);
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Json& e = events[i];
      const std::string name = StringField(e, "event");
      const bool marker =
          std::any_of(markerLines.begin(), markerLines.end(),
                      [&](const auto& range) { return i >= range.first && i < range.second; }) ||
          (name == "capture" && AnyField(e, "key") == 111);
      if (marker || name == "ready" || (name == "focus" && !focus)) continue;
      if (name == "up") {
        out.push_back("up:" + StringField(e, "reason"));
      } else if (name == "capture") {
        out.push_back("capture:" + StringField(e, "type") + ":" + AnyField(e, "key").dump() + ":" +
                      AnyField(e, "mods").dump());
      } else {
        out.push_back(name);
      }
    }
    return out;
  }
  // Generous: under a sanitizer on a busy machine the window manager and the watcher are slow.
  bool waitFor(std::size_t count, bool focus = true) const {
    return eventually([&] { return lines(focus).size() >= count; }, 20s, 10ms);
  }

  // Sends `binding` ("bind ...") and returns once the watcher has it. Before it goes a binding of
  // the marker, which is pressed (again and again: a press before that binding is in place is
  // lost) and held until its "down" comes; the "up" (reason "rebind") of the held marker then
  // says that `binding` is in place. The marker is let go after it (no longer bound: no line).
  void bind(const std::string& binding) {
    const std::size_t from = process.events(kOut).size();
    process.send("bind key 111 0\n");
    const auto isDown = [](const std::string& l) { return l.find("\"event\":\"down\"") != l.npos; };
    const auto isRebind = [](const std::string& l) { return l.find("\"reason\":\"rebind\"") != l.npos; };
    const int downs = count(isDown);
    const bool held = eventually([&] {
      (void)shell("xdotool keyup F12 keydown F12");
      return process.waitForLine(kOut, isDown, 500ms, downs + 1).has_value();
    }, 20s, 0ms);
    ASSERT_TRUE(held) << "the marker's binding never took";
    const int rebinds = count(isRebind);
    process.send(binding + "\n");
    ASSERT_TRUE(process.waitForLine(kOut, isRebind, 20s, rebinds + 1)) << binding << " never took";
    (void)shell("xdotool keyup F12");
    markerLines.push_back({from, process.events(kOut).size()});
  }

  // Sends "capture on" and returns once the watcher captures: the marker, pressed again and again,
  // is reported.
  void captureOn() {
    process.send("capture on\n");
    const auto isMarker = [](const std::string& l) {
      return l.find("\"type\":\"keydown\"") != l.npos && l.find("\"key\":111") != l.npos;
    };
    ASSERT_TRUE(eventually([&] {
      (void)shell("xdotool key F12");
      return process.waitForLine(kOut, isMarker, 500ms).has_value();
    }, 20s, 0ms)) << "capture mode never took";
  }

 private:
  int count(const std::function<bool(const std::string&)>& matches) const {
    const std::vector<std::string> all = process.lines(kOut);
    return static_cast<int>(std::count_if(all.begin(), all.end(), matches));
  }
};

TEST_F(LinuxDesktop, PushToTalkSeesKeysWithModifiersAndTheBackButton) {
  Ptt ptt;
  ASSERT_TRUE(ptt.process.waitForEvent(kOut, "ready", 5s));
  ptt.bind("bind key 96 5");  // F5 with Control and Shift
  (void)shell("xdotool keydown F5; xdotool keyup F5");  // without the modifiers: nothing
  // Held for several quarter-second polls of the physical state (XQueryKeymap, XIQueryPointer):
  // they must see the key and the button held, or they would report a missed release.
  (void)shell("xdotool keydown ctrl+shift+F5; sleep 0.8; xdotool keyup F5; xdotool keyup ctrl+shift");
  ASSERT_TRUE(ptt.waitFor(2, false));
  ptt.bind("bind button 4 0");  // back: X11's button 8
  (void)shell("xdotool mousedown 8; sleep 0.8; xdotool mouseup 8");
  ASSERT_TRUE(ptt.waitFor(4, false));
  ptt.captureOn();
  (void)shell("xdotool keydown Control_L; xdotool key a; xdotool keyup Control_L");
  ASSERT_TRUE(ptt.waitFor(8, false));
  ptt.process.send("stop\n");
  EXPECT_EQ(ptt.process.wait(), 0);
  EXPECT_EQ(ptt.lines(false), (std::vector<std::string>{"down", "up:key", "down", "up:key",
                                                   "capture:keydown:59:1", "capture:keydown:0:1",
                                                   "capture:keyup:0:1", "capture:keyup:59:0"}));
}

TEST_F(LinuxDesktop, PushToTalkReportsFocusAndSleep) {
  Ptt ptt;
  ASSERT_TRUE(ptt.process.waitForEvent(kOut, "ready", 5s));
  // Two windows of two processes (with their _NET_WM_PID: the X server may give a new window the
  // number of one gone), each activated once the window manager has mapped it (one that has
  // seen no input yet may leave a new window unfocused).
  LiveTapProcess first(TONE_APP_BINARY, inStack({"--name", "first", "--silent", "--window"}));
  (void)shell("xdotool search --sync --onlyvisible --name '^first$' windowactivate --sync");
  ASSERT_TRUE(ptt.waitFor(1));
  LiveTapProcess second(TONE_APP_BINARY, inStack({"--name", "second", "--silent", "--window"}));
  (void)shell("xdotool search --sync --onlyvisible --name '^second$' windowactivate --sync");
  ASSERT_TRUE(ptt.waitFor(2));
  ptt.bind("bind key 96 0");
  (void)shell("xdotool keydown F5");
  ASSERT_TRUE(ptt.waitFor(3));
  (void)shell("/usr/bin/python3 -c \"import dbus; dbus.SystemBus().get_object('org.freedesktop.login1',"
              " '/org/freedesktop/login1').EmitSignal('org.freedesktop.login1.Manager',"
              " 'PrepareForSleep', 'b', [True], dbus_interface='org.freedesktop.DBus.Mock')\"");
  ASSERT_TRUE(ptt.waitFor(4));
  // The real release, then the first window again: the X server delivers both in this order, so
  // the "focus" for it comes after whatever the release gave.
  (void)shell("xdotool keyup F5; xdotool search --name '^first$' windowactivate --sync");
  ASSERT_TRUE(ptt.waitFor(5));
  ptt.process.send("stop\n");
  EXPECT_EQ(ptt.process.wait(), 0);
  // Sleep released the binding; its real release later is no second "up".
  EXPECT_EQ(ptt.lines(), (std::vector<std::string>{"focus", "focus", "down", "up:sleep", "focus"}));
}

TEST_F(LinuxDesktop, PushToTalkNeedsAnX11Session) {
  const std::string wayland =
      "Push-to-talk needs an X11 session: Wayland doesn’t let ZAVRO watch a key while another app "
      "is in front. Log in with an X11 session to use a push-to-talk key.";
  const std::string noServer =
      "Push-to-talk needs an X11 session, and ZAVRO couldn’t reach its X server (is DISPLAY set?).";
  struct Case {
    std::vector<std::string> env;
    std::string message;
  };
  const Case cases[] = {{{"WAYLAND_DISPLAY=wayland-0"}, wayland},
                        {{"XDG_SESSION_TYPE=wayland"}, wayland},
                        {{"DISPLAY"}, noServer},
                        {{"DISPLAY=:987"}, noServer}};
  for (const Case& c : cases) {
    LiveTapProcess access(LIVETAP_BINARY, inStack({"ptt-access"}, c.env));
    EXPECT_EQ(access.wait(), 0);
    EXPECT_EQ(access.output(), "{\"event\":\"ptt_access\",\"granted\":false}\n") << c.env[0];
    Ptt ptt(c.env);
    EXPECT_EQ(ptt.process.wait(), 3) << c.env[0];
    EXPECT_EQ(ptt.process.events(kOut), (std::vector<Json>{{{"code", "input_monitoring"},
                                                           {"event", "error"},
                                                           {"message", c.message}}}))
        << c.env[0];
  }
  LiveTapProcess access(LIVETAP_BINARY, inStack({"ptt-access", "--request"}));
  EXPECT_EQ(access.wait(), 0);
  EXPECT_EQ(access.output(), "{\"event\":\"ptt_access\",\"granted\":true}\n");
  LiveTapProcess check(LIVETAP_BINARY, inStack({"check"}));
  EXPECT_EQ(check.wait(), 0);
  EXPECT_EQ(check.output(), "{\"event\":\"check\",\"macos\":\"0.0.0\",\"supported\":true}\n");
}

}  // namespace
}  // namespace zavro::livetap
