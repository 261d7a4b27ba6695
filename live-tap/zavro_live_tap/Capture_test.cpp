// The capture session from the outside: the real program against described worlds. Checks the
// events and their order, the exit codes and clean-up of every way a capture ends, following the
// app and the output device, the control lines, and that standard output carries exactly the
// world's mix-down of the tapped processes.

#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "live-tap/platform/simulated/SimulatedSignal.h"
#include "live-tap/testing/LiveTapProcess.h"

namespace zavro::livetap {
namespace {

using testing::LiveTapProcess;
using namespace std::chrono_literals;

constexpr int kErr = 2;

// A Mac with one app (pid 500) playing a 440 Hz tone on 48 kHz speakers, four times faster than
// real time: fast enough for quick tests, slow enough that a slow start (a sanitizer build on a
// busy machine) still meets the timelines' first events before they happen.
Json baseWorld() {
  return Json::parse(R"({
    "macos": "14.4.1", "speed": 4,
    "devices": [{"uid": "Speakers", "rate": 48000},
                {"uid": "Headphones", "rate": 48000, "inputStreams": 2},
                {"uid": "Studio", "rate": 44100}],
    "defaultOutput": "Speakers",
    "processes": [
      {"pid": 500, "app": {"name": "Music", "bundleId": "com.example.music"},
       "bundleId": "com.example.music", "audio": {"tone": 440, "playing": true}}
    ]})");
}

struct CaptureRun {
  LiveTapProcess process;
  std::string log;

  CaptureRun(Json world, std::int32_t pid = 500, LiveTapProcess::Options options = {})
      : process(LIVETAP_TEST_BINARY, withWorld(world, pid, options)) {}

  static LiveTapProcess::Options withWorld(Json& world, std::int32_t pid,
                                           LiveTapProcess::Options options) {
    options.args = {"capture", "--pid", std::to_string(pid)};
    options.system = world.dump();
    return options;
  }

  std::optional<Json> event(std::string_view name, std::chrono::milliseconds timeout = 10s,
                            int count = 1) {
    return process.waitForEvent(kErr, name, timeout, count);
  }
  std::vector<std::string> names() const { return process.eventNames(kErr); }
};

// Every audio object the world created for the program was destroyed again.
void expectNothingLeft(const std::string& logPath) {
  std::ifstream in(logPath);
  std::multiset<std::string> open;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string verb, kind, id;
    words >> verb >> kind >> id;
    if (verb == "create") open.insert(kind + " " + id);
    if (verb == "destroy") open.erase(kind + " " + id);
  }
  EXPECT_TRUE(open.empty()) << "left behind: " << (open.empty() ? "" : *open.begin());
}

// A world that logs its audio objects into the capture's scratch folder.
Json logged(Json world, const std::string& path) {
  world["objectLog"] = path;
  return world;
}

std::string logPath() {
  static int n = 0;
  return "/tmp/livetap-objects-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".log";
}

// The frames on standard output follow the world's signal for `tones` at `rate`: each frame is
// the next tap frame, except after a chunk the queue refused (at most `gaps` jumps forward,
// recognised by the position the right channel carries).
void expectMixDown(const std::vector<float>& samples, const std::vector<double>& tones, double rate,
                   std::int64_t gaps) {
  ASSERT_EQ(samples.size() % 2, 0u);
  auto expected = [&](std::int64_t k, int channel) {
    float sum = 0;
    for (double tone : tones) sum += simulatedSample(tone, rate, k, channel);
    return sum;
  };
  std::int64_t k = 0;
  std::int64_t jumps = 0;
  for (std::size_t i = 0; i < samples.size(); i += 2, ++k) {
    if (samples[i] != expected(k, 0) || samples[i + 1] != expected(k, 1)) {
      // A refused chunk: find the position the right channel names, ahead of k.
      std::int64_t next = k + 1;
      while (next < k + 48000 * 4 && expected(next, 1) != samples[i + 1]) ++next;
      ASSERT_EQ(samples[i], expected(next, 0)) << "frame " << i / 2 << " is neither the next "
                                                  "frame nor one after a dropped chunk";
      ASSERT_EQ(samples[i + 1], expected(next, 1));
      k = next;
      ++jumps;
    }
  }
  EXPECT_LE(jumps, gaps);
}

std::int64_t droppedSoFar(const LiveTapProcess& process) {
  std::int64_t dropped = 0;
  for (const Json& e : process.events(kErr)) {
    const Json value = AnyField(e, "dropped");
    if (StringField(e, "event") == "level" && value.is_number_integer()) {
      dropped = value.get<std::int64_t>();
    }
  }
  return dropped;
}

TEST(CaptureSession, StreamsTheWorldsMixDownExactly) {
  struct Case {
    const char* name;
    bool interleaved;
    const char* device;
    int deviceInputs;
  } const cases[] = {
      {"interleaved tap", true, "Speakers", 0},
      {"one buffer per channel", false, "Speakers", 0},
      {"device inputs ahead of the tap", false, "Headphones", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json world = baseWorld();
    world["speed"] = 1;
    world["defaultOutput"] = c.device;
    world["tapFormat"] = {{"interleaved", c.interleaved}, {"channels", 2}};
    world["processes"].push_back(
        Json::parse(R"({"pid": 510, "ppid": 500, "audio": {"tone": 1000, "playing": true}})"));
    CaptureRun capture(world);
    ASSERT_TRUE(capture.event("started"));
    ASSERT_TRUE(capture.process.waitForOutput(48000 * 8, 10s));
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);

    const std::vector<std::string> names = capture.names();
    const std::vector<std::string> start(names.begin(), names.begin() + 5);
    EXPECT_EQ(start, (std::vector<std::string>{"tap_created", "format", "device", "processes",
                                               "started"}));
    EXPECT_EQ(names.back(), "stopped");
    const Json format = *capture.event("format");
    EXPECT_EQ(format["sampleRate"], 48000.0);
    EXPECT_EQ(format["tapSampleRate"], 48000.0);
    EXPECT_EQ(format["channels"], 2);
    EXPECT_EQ(format["sourceChannels"], 2);
    EXPECT_EQ(format["encoding"], "f32le-interleaved");
    const Json device = *capture.event("device");
    EXPECT_EQ(device["outputUID"], c.device);
    EXPECT_EQ(device["outputInputStreams"], c.deviceInputs);
    EXPECT_EQ((*capture.event("processes"))["pids"], Json::array({500, 510}));

    const std::string bytes = capture.process.output();
    EXPECT_EQ(bytes.size() % 8, 0u) << "only whole stereo float frames reach standard output";
    expectMixDown(testing::samplesOf(bytes), {440, 1000}, 48000, droppedSoFar(capture.process));
  }
}

// Each way a capture can end before or after it started: its last events, its exit code, and
// that it leaves no audio object of the world behind.
TEST(CaptureSession, EndsEveryWayWithItsEventAndExitCode) {
  struct Case {
    const char* name;
    const char* change;  // merged into the base world
    std::vector<std::string> last;
    int exitCode;
    std::string message;  // of the "error" line, when there is one
  } const cases[] = {
      {"the app quits while the capture waits",
       R"({"processes": [{"pid": 500, "app": {"name": "Music"}}],
           "timeline": [{"at": 2, "do": "quit", "pid": 500}]})",
       {"waiting_for_audio", "process_exited"}, 3, ""},
      {"the app never plays",
       R"({"speed": 40, "processes": [{"pid": 500, "app": {"name": "Music"}}]})",
       {"waiting_for_audio", "error"}, 2,
       "That app isn’t playing through Core Audio (pid 500). Start playback in it and try again."},
      {"the tap is refused", R"({"failures": {"tapCreate": 560947818}})",
       {"tap_created", "error"}, 2,
       "macOS didn’t allow ZAVRO to capture that app’s audio. Turn on ZAVRO in System Settings → "
       "Privacy & Security → Screen & System Audio Recording (System Audio Recording Only), then "
       "quit and reopen ZAVRO."},
      {"the tap's format cannot be read", R"({"failures": {"tapFormat": 2003332927}})",
       {"tap_created", "error"}, 2, "Couldn’t read the tap’s audio format."},
      {"the aggregate device is refused", R"({"failures": {"aggregateCreate": -50}})",
       {"tap_created", "error"}, 2,
       "Couldn’t start capturing: AudioHardwareCreateAggregateDevice (-50)."},
      {"the IO proc is refused", R"({"failures": {"ioProc": 560227702}})",
       {"format", "error"}, 2,
       "Couldn’t start capturing: AudioDeviceCreateIOProcIDWithBlock (560227702)."},
      {"the device does not start", R"({"failures": {"deviceStart": -50}})",
       {"format", "error"}, 2, "Couldn’t start capturing: AudioDeviceStart (-50)."},
      {"there is no output device", R"({"defaultOutput": null})", {"tap_created", "error"}, 2,
       "Couldn’t start capturing: no output device (0)."},
      {"the app quits while captured", R"({"timeline": [{"at": 3, "do": "quit", "pid": 500}]})",
       {"level", "process_exited"}, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = logPath();
    Json world = logged(baseWorld(), log);
    world.merge_patch(Json::parse(c.change));
    CaptureRun capture(world);
    EXPECT_EQ(capture.process.wait(), c.exitCode);
    const std::vector<std::string> names = capture.names();
    ASSERT_GE(names.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - c.last.size(), names.end()), c.last);
    EXPECT_EQ(std::count(names.begin(), names.end(), "waiting_for_audio"),
              c.last.front() == "waiting_for_audio" ? 1 : 0);
    const std::vector<Json> events = capture.process.events(kErr);
    if (!c.message.empty()) {
      EXPECT_EQ(events.back()["message"], c.message);
    } else {
      EXPECT_EQ(events.back()["pid"], 500);
    }
    if (c.last.front() == "tap_created" && c.exitCode == 2 && names.back() == "error" &&
        events.back()["code"] == "tap_failed") {
      EXPECT_EQ(events.back()["status"], events[events.size() - 2]["status"]);
    }
    EXPECT_TRUE(capture.process.output().empty() || names.back() == "process_exited");
    expectNothingLeft(log);
    std::remove(log.c_str());
  }
}

// The ways a running capture is ended from outside. SIGTERM ends it at once, without clean-up;
// a reader that went away ends it through SIGPIPE. A stream that refuses the audio may end the
// session before "started" is even written (the writer starts before it).
TEST(CaptureSession, EndsWhenToldOrWhenItsStreamsGo) {
  using Options = LiveTapProcess::Options;
  struct Case {
    const char* name;
    std::function<void(LiveTapProcess&)> end;
    LiveTapProcess::Options options;
    int exitCode;
    const char* lastEvent;
    bool cleansUp;
  } const cases[] = {
      {"stop", [](LiveTapProcess& p) { p.send("stop\n"); }, Options(), 0, "stopped", true},
      {"stop with spaces and a carriage return", [](LiveTapProcess& p) { p.send("  stop \r\n"); },
       Options(), 0, "stopped", true},
      {"end of input", [](LiveTapProcess& p) { p.closeInput(); }, Options(), 0, "started", true},
      {"SIGTERM", [](LiveTapProcess& p) { p.signal(SIGTERM); }, Options(), 0, "started", false},
      {"standard output refuses to write", [](LiveTapProcess&) {},
       Options::writingTo("/dev/full"), 0, nullptr, true},
      {"the reader of standard output is gone", [](LiveTapProcess&) {},
       Options::withOutputClosed(), 128 + SIGPIPE, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = logPath();
    CaptureRun capture(logged(baseWorld(), log), 500, c.options);
    if (c.lastEvent != nullptr) {
      ASSERT_TRUE(capture.event("started"));
    }
    c.end(capture.process);
    EXPECT_EQ(capture.process.wait(), c.exitCode);
    std::vector<std::string> names = capture.names();
    std::erase(names, "level");
    ASSERT_FALSE(names.empty());
    if (c.lastEvent != nullptr) {
      EXPECT_EQ(names.back(), c.lastEvent);
    }
    if (c.cleansUp) expectNothingLeft(log);
    std::remove(log.c_str());
  }
}

TEST(CaptureSession, PausesAndResumes) {
  CaptureRun capture(baseWorld());
  ASSERT_TRUE(capture.event("started"));
  capture.process.send("  pause \r\n");
  ASSERT_TRUE(capture.event("paused"));
  capture.process.send("Pause\n");  // not a control line: ignored
  // A callback that had passed the check before the pause may still deliver one chunk; from the
  // next report on nothing flows.
  const std::vector<std::string> sofar = capture.names();
  const int levels = static_cast<int>(std::count(sofar.begin(), sofar.end(), "level"));
  const Json before = *capture.event("level", 10s, levels + 1);
  const std::size_t pausedAt = capture.process.output().size();
  const Json after = *capture.event("level", 10s, levels + 2);
  EXPECT_EQ(capture.process.output().size(), pausedAt);
  EXPECT_EQ(after["tapFrames"], before["tapFrames"]);
  EXPECT_GT(after["callbacks"].get<std::int64_t>(), before["callbacks"].get<std::int64_t>());
  EXPECT_EQ(after["paused"], true);

  capture.process.send("resume\n");
  ASSERT_TRUE(capture.event("resumed"));
  EXPECT_TRUE(capture.process.waitForOutput(pausedAt + 48000 * 8, 10s));
  capture.process.send("pause\nresume\nstop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  std::vector<std::string> names = capture.names();
  std::erase(names, "level");
  EXPECT_EQ(names, (std::vector<std::string>{"tap_created", "format", "device", "processes",
                                             "started", "paused", "resumed", "paused", "resumed",
                                             "stopped"}));
}

TEST(CaptureSession, WaitsForAnAppThatStartsPlayingLater) {
  Json world = baseWorld();
  world["processes"][0].erase("audio");  // no audio object until it plays
  world["timeline"] = Json::parse(R"([{"at": 3, "do": "play", "pid": 500, "tone": 440}])");
  CaptureRun capture(world);
  ASSERT_TRUE(capture.event("started"));
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  std::vector<std::string> names = capture.names();
  std::erase(names, "level");
  EXPECT_EQ(names, (std::vector<std::string>{"waiting_for_audio", "tap_created", "format",
                                             "device", "processes", "started", "stopped"}));
}

// The app's audio moves to a new helper process: the tap follows it in place, or is rebuilt
// when the system refuses to change it.
TEST(CaptureSession, FollowsAReplacedHelperProcess) {
  struct Case {
    const char* name;
    const char* failures;
    const char* how;
  } const cases[] = {
      {"updated in place", "{}", "updated"},
      {"rebuilt when the update is refused", R"({"tapUpdate": 1852797029})", "rebuilt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = logPath();
    Json world = logged(baseWorld(), log);
    world["failures"] = Json::parse(c.failures);
    world["processes"] = Json::parse(R"([
      {"pid": 500, "app": {"name": "Browser", "bundleId": "org.example.browser"}},
      {"pid": 501, "ppid": 500, "audio": {"tone": 440, "playing": true}},
      {"pid": 502, "ppid": 500, "alive": false, "audio": {"tone": 660, "playing": true}}])");
    world["timeline"] = Json::parse(R"([{"at": 3, "do": "quit", "pid": 501},
                                        {"at": 3, "do": "start", "pid": 502}])");
    CaptureRun capture(world);
    ASSERT_TRUE(capture.event("started"));
    EXPECT_EQ((*capture.event("processes"))["pids"], Json::array({501}));
    const std::optional<Json> moved = capture.event("processes", 10s, 2);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)["pids"], Json::array({502}));
    EXPECT_EQ((*moved)["how"], c.how);
    if (std::string(c.how) == "rebuilt") {
      EXPECT_EQ((*moved)["status"], 1852797029);
    }
    // Audio keeps flowing after the move, and the session is still well.
    const std::size_t at = capture.process.output().size();
    EXPECT_TRUE(capture.process.waitForOutput(at + 48000 * 8, 10s));
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
    expectNothingLeft(log);
    std::remove(log.c_str());
  }
}

TEST(CaptureSession, ReportsAFailedRebuildAndKeepsRunning) {
  Json world = baseWorld();
  world["failures"] = {{"tapUpdate", 1852797029}};
  world["processes"].push_back(Json::parse(
      R"({"pid": 502, "ppid": 500, "alive": false, "audio": {"tone": 660, "playing": true}})"));
  world["timeline"] = Json::parse(R"([{"at": 2, "do": "fail", "call": "tapCreate", "status": -4},
                                      {"at": 2, "do": "start", "pid": 502}])");
  CaptureRun capture(world);
  const std::optional<Json> error = capture.event("error", 10s);
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["code"], "tap_failed");
  EXPECT_EQ((*error)["message"], "Capture of the app’s new audio process failed.");
  EXPECT_EQ((*error)["status"], -4);
  // The next rescan tries again (the set still differs) and the session stays up.
  EXPECT_TRUE(capture.event("error", 10s, 2));
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
}

TEST(CaptureSession, FollowsTheDefaultOutputDevice) {
  struct Case {
    const char* name;
    const char* to;
    int inputs;
    double rate;  // 0: no new format
  } const cases[] = {
      {"same rate", "Headphones", 2, 0},
      {"another rate", "Studio", 0, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json world = baseWorld();
    world["timeline"] = {{{"at", 3}, {"do", "defaultOutput"}, {"uid", c.to}}};
    CaptureRun capture(world);
    ASSERT_TRUE(capture.event("source_reconnected"));
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
    std::vector<std::string> names = capture.names();
    std::erase(names, "level");
    std::vector<std::string> expected{"tap_created", "format", "device", "processes", "started",
                                      "device_changed"};
    if (c.rate != 0) expected.push_back("format");
    expected.insert(expected.end(), {"device", "source_reconnected", "stopped"});
    EXPECT_EQ(names, expected);
    const Json device = *capture.event("device", 1s, 2);
    EXPECT_EQ(device["outputUID"], c.to);
    EXPECT_EQ(device["outputInputStreams"], c.inputs);
    if (c.rate != 0) {
      const Json format = *capture.event("format", 1s, 2);
      EXPECT_EQ(format["sampleRate"], c.rate);
      EXPECT_EQ(format["tapSampleRate"], 48000.0);
    }
  }
}

TEST(CaptureSession, ReportsAnOutputChangeItCannotFollow) {
  Json world = baseWorld();
  world["timeline"] = Json::parse(
      R"([{"at": 2, "do": "fail", "call": "aggregateCreate", "status": -50},
          {"at": 2, "do": "defaultOutput", "uid": "Headphones"}])");
  CaptureRun capture(world);
  const std::optional<Json> error = capture.event("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["code"], "device_changed");
  EXPECT_EQ((*error)["detail"], "AudioHardwareCreateAggregateDevice (-50)");
  EXPECT_EQ((*error)["message"],
            "The audio output changed and capture couldn’t follow it. Choose Reconnect source.");
  // Still running, silent, until told otherwise.
  ASSERT_TRUE(capture.event("level", 10s, 4));
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
}

TEST(CaptureSession, KeepsTheTapOfAnAppThatFallsSilent) {
  // The reports come one world second apart from a moment after the start, so the silence at
  // three seconds falls between the second and the third.
  Json world = baseWorld();
  world["speed"] = 2;
  world["timeline"] = Json::parse(R"([{"at": 3, "do": "silence", "pid": 500}])");
  CaptureRun capture(world);
  const std::optional<Json> first = capture.event("level", 10s, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["sourcePlaying"], true);
  EXPECT_EQ((*first)["processes"], 1);
  // Both probes (the tapped objects' flags, then the rescan) see the silence.
  const Json third = *capture.event("level", 10s, 3);
  const Json fourth = *capture.event("level", 10s, 4);
  EXPECT_EQ(third["sourcePlaying"], false);
  EXPECT_EQ(fourth["sourcePlaying"], false);
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  const std::vector<std::string> names = capture.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "processes"), 1);
}

}  // namespace
}  // namespace zavro::livetap
