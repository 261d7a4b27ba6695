// The capture session in the test process, on described worlds whose clock the test steps: the
// events and their order, the exit code and clean-up of every way a capture ends by itself,
// following the app and the output device, the control lines, and that standard output carries
// exactly the world's mix-down of the tapped processes. What the process boundary decides (signals,
// the streams going away, the exit code reaching the parent) is CaptureProcess_test.cpp's.

#include <gtest/gtest.h>

#include <algorithm>

#include "live-tap/testing/CaptureChecks.h"
#include "live-tap/testing/CaptureTestAccess.h"
#include "live-tap/testing/SessionRun.h"
#include "live-tap/zavro_live_tap/Capture.h"

namespace zavro::livetap {
namespace {

using testing::baseWorld;
using testing::kErr;
using testing::ObjectLog;
using namespace std::chrono_literals;

struct CaptureRun : testing::SessionRun<Capture> {
  explicit CaptureRun(const Json& world, std::int32_t pid = 500)
      : SessionRun(world.dump(), [pid](Platform& platform, const Streams& streams) {
          return std::make_unique<Capture>(platform, pid, streams);
        }) {}

  std::optional<Json> event(std::string_view name, int count = 1) {
    return waitForEvent(kErr, name, 10s, count);
  }
  std::vector<std::string> names() const { return eventNames(kErr); }
  int seen(std::string_view name) const {
    const std::vector<std::string> all = names();
    return static_cast<int>(std::count(all.begin(), all.end(), name));
  }
  // Steps the world a few IO cycles at a time (so that the writer keeps up) until standard output
  // holds `bytes`.
  [[nodiscard]] bool advanceUntilOutput(std::size_t bytes) {
    return advanceUntil([&] { return output().size() >= bytes; }, 20ms, 20s);
  }
  std::int64_t dropped() { return CaptureTestAccess::queue(session()).dropped(); }
};

std::vector<std::string> withoutLevels(std::vector<std::string> names) {
  std::erase(names, "level");
  return names;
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
    world["defaultOutput"] = c.device;
    world["tapFormat"] = {{"interleaved", c.interleaved}, {"channels", 2}};
    world["processes"].push_back(
        Json::parse(R"({"pid": 510, "ppid": 500, "audio": {"tone": 1000, "playing": true}})"));
    CaptureRun capture(world);
    ASSERT_TRUE(capture.event("started"));
    ASSERT_TRUE(capture.advanceUntilOutput(48000 * 8));
    capture.send("stop\n");
    EXPECT_EQ(capture.waitForExit(), 0);
    const std::int64_t dropped = capture.dropped();
    EXPECT_EQ(capture.end(), 0);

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

    // Every frame is the next one of the world's signal, but after a chunk the queue refused.
    const std::string bytes = capture.output();
    EXPECT_EQ(bytes.size() % 8, 0u) << "only whole stereo float frames reach standard output";
    const std::vector<std::int64_t> frames =
        testing::tapFramesOf(testing::samplesOf(bytes), {440, 1000}, 48000);
    EXPECT_EQ(frames.size(), bytes.size() / 8);
    EXPECT_LE(testing::gapsIn(frames), dropped);
  }
}

// Each way a capture ends by itself, before or after it started: its last events, its exit code,
// and that it leaves no audio object of the world behind.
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
      {"the app never plays", R"({"processes": [{"pid": 500, "app": {"name": "Music"}}]})",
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
    const ObjectLog log;
    Json world = log.into(baseWorld());
    world.merge_patch(Json::parse(c.change));
    CaptureRun capture(world);
    EXPECT_EQ(capture.advanceUntilExit(250ms, 30s), c.exitCode);
    EXPECT_EQ(capture.end(), c.exitCode);
    const std::vector<std::string> names = capture.names();
    ASSERT_GE(names.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - c.last.size(), names.end()), c.last);
    EXPECT_EQ(capture.seen("waiting_for_audio"), c.last.front() == "waiting_for_audio" ? 1 : 0);
    const std::vector<Json> events = capture.events(kErr);
    if (!c.message.empty()) {
      EXPECT_EQ(StringField(events.back(), "message"), c.message);
    } else {
      EXPECT_EQ(AnyField(events.back(), "pid"), 500);
    }
    if (StringField(events.back(), "code") == "tap_failed") {
      EXPECT_EQ(AnyField(events.back(), "status"), AnyField(events[events.size() - 2], "status"));
    }
    EXPECT_TRUE(capture.output().empty() || names.back() == "process_exited");
    log.expectNothingLeft();
  }
}

// While paused nothing is offered to the writer (the IO block runs on, the tap frames stand
// still), and none of the world's audio of that time is ever written: after "resume" the output
// goes on from the world's present.
TEST(CaptureSession, PausesAndResumes) {
  CaptureRun capture(baseWorld());
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.advanceTo(1500ms));
  capture.send("  pause \r\n");
  ASSERT_TRUE(capture.event("paused"));
  capture.send("Pause\n");  // not a control line: ignored
  const int levels = capture.seen("level");
  ASSERT_TRUE(capture.advanceTo(2500ms));
  const std::optional<Json> before = capture.event("level", levels + 1);
  ASSERT_TRUE(capture.advanceTo(3500ms));
  const std::optional<Json> after = capture.event("level", levels + 2);
  ASSERT_TRUE(before && after);
  EXPECT_EQ((*after)["tapFrames"], (*before)["tapFrames"]);
  EXPECT_GT((*after)["callbacks"].get<std::int64_t>(), (*before)["callbacks"].get<std::int64_t>());
  EXPECT_EQ((*after)["paused"], true);

  capture.send("resume\n");
  ASSERT_TRUE(capture.event("resumed"));
  const std::size_t resumedAt = capture.output().size();
  ASSERT_TRUE(capture.advanceUntilOutput(resumedAt + 48000 * 8));
  capture.send("pause\nresume\nstop\n");
  EXPECT_EQ(capture.waitForExit(), 0);
  EXPECT_EQ(capture.end(), 0);
  EXPECT_EQ(withoutLevels(capture.names()),
            (std::vector<std::string>{"tap_created", "format", "device", "processes", "started",
                                      "paused", "resumed", "paused", "resumed", "stopped"}));
  // The paused world time, from one IO cycle after the pause to the resume, never reaches the
  // output; audio from both sides of it does.
  const std::vector<std::int64_t> frames =
      testing::tapFramesOf(testing::samplesOf(capture.output()), {440}, 48000);
  const std::int64_t pausedFrom = 48000 * 3 / 2 + 512;
  const std::int64_t resumed = 48000 * 7 / 2;
  EXPECT_TRUE(std::none_of(frames.begin(), frames.end(),
                           [&](std::int64_t k) { return k >= pausedFrom && k < resumed; }));
  ASSERT_FALSE(frames.empty());
  EXPECT_LT(frames.front(), pausedFrom);
  EXPECT_GE(frames.back(), resumed);
}

TEST(CaptureSession, WaitsForAnAppThatStartsPlayingLater) {
  Json world = baseWorld();
  world["processes"][0].erase("audio");  // no audio object until it plays
  world["timeline"] = Json::parse(R"([{"at": 3, "do": "play", "pid": 500, "tone": 440}])");
  CaptureRun capture(world);
  ASSERT_TRUE(capture.event("waiting_for_audio"));
  ASSERT_TRUE(capture.advanceUntil([&] { return capture.seen("started") == 1; }, 250ms, 10s));
  capture.send("stop\n");
  EXPECT_EQ(capture.waitForExit(), 0);
  EXPECT_EQ(capture.end(), 0);
  EXPECT_EQ(withoutLevels(capture.names()),
            (std::vector<std::string>{"waiting_for_audio", "tap_created", "format", "device",
                                      "processes", "started", "stopped"}));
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
    const ObjectLog log;
    Json world = log.into(baseWorld());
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
    // The world says its process list changed at three seconds: the new helper is followed then,
    // before the rescan at four seconds.
    ASSERT_TRUE(capture.advanceTo(3500ms));
    const std::optional<Json> moved = capture.event("processes", 2);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)["pids"], Json::array({502}));
    EXPECT_EQ((*moved)["how"], c.how);
    if (std::string(c.how) == "rebuilt") {
      EXPECT_EQ((*moved)["status"], 1852797029);
    }
    // Audio keeps flowing after the move, and the session is still well.
    const std::size_t at = capture.output().size();
    EXPECT_TRUE(capture.advanceUntilOutput(at + 48000 * 8));
    capture.send("stop\n");
    EXPECT_EQ(capture.waitForExit(), 0);
    EXPECT_EQ(capture.end(), 0);
    log.expectNothingLeft();
  }
}

TEST(CaptureSession, ReportsAFailedRebuildAndKeepsRunning) {
  Json world = baseWorld();
  world["failures"] = {{"tapUpdate", 1852797029}};
  world["processes"].push_back(Json::parse(
      R"({"pid": 502, "ppid": 500, "alive": false, "audio": {"tone": 660, "playing": true}})"));
  world["timeline"] = Json::parse(R"([{"at": 1.5, "do": "fail", "call": "tapCreate", "status": -4},
                                      {"at": 1.5, "do": "start", "pid": 502}])");
  CaptureRun capture(world);
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.advanceTo(2500ms));  // the new process at 1.5 s, the rescan at two seconds
  const std::optional<Json> error = capture.event("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["code"], "tap_failed");
  EXPECT_EQ((*error)["message"], "Capture of the app’s new audio process failed.");
  EXPECT_EQ((*error)["status"], -4);
  // The next rescan tries again (the set still differs) and the session stays up.
  ASSERT_TRUE(capture.advanceTo(4500ms));
  EXPECT_TRUE(capture.event("error", 2));
  capture.send("stop\n");
  EXPECT_EQ(capture.waitForExit(), 0);
  EXPECT_EQ(capture.end(), 0);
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
    ASSERT_TRUE(capture.event("started"));
    ASSERT_TRUE(capture.advanceTo(3500ms));
    ASSERT_TRUE(capture.event("source_reconnected"));
    capture.send("stop\n");
    EXPECT_EQ(capture.waitForExit(), 0);
    EXPECT_EQ(capture.end(), 0);
    std::vector<std::string> expected{"tap_created", "format", "device", "processes", "started",
                                      "device_changed"};
    if (c.rate != 0) expected.push_back("format");
    expected.insert(expected.end(), {"device", "source_reconnected", "stopped"});
    EXPECT_EQ(withoutLevels(capture.names()), expected);
    const Json device = *capture.event("device", 2);
    EXPECT_EQ(device["outputUID"], c.to);
    EXPECT_EQ(device["outputInputStreams"], c.inputs);
    if (c.rate != 0) {
      const Json format = *capture.event("format", 2);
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
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.advanceTo(2500ms));
  const std::optional<Json> error = capture.event("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["code"], "device_changed");
  EXPECT_EQ((*error)["detail"], "AudioHardwareCreateAggregateDevice (-50)");
  EXPECT_EQ((*error)["message"],
            "The audio output changed and capture couldn’t follow it. Choose Reconnect source.");
  // Still running, silent, until told otherwise.
  ASSERT_TRUE(capture.advanceTo(4500ms));
  EXPECT_TRUE(capture.event("level", 4));
  capture.send("stop\n");
  EXPECT_EQ(capture.waitForExit(), 0);
  EXPECT_EQ(capture.end(), 0);
}

TEST(CaptureSession, KeepsTheTapOfAnAppThatFallsSilent) {
  // The reports come every world second from the start: the silence falls between the second and
  // the third.
  Json world = baseWorld();
  world["timeline"] = Json::parse(R"([{"at": 2.5, "do": "silence", "pid": 500}])");
  CaptureRun capture(world);
  ASSERT_TRUE(capture.event("started"));
  ASSERT_TRUE(capture.advanceTo(4500ms));
  const std::optional<Json> first = capture.event("level", 1);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["sourcePlaying"], true);
  EXPECT_EQ((*first)["processes"], 1);
  // Both probes (the tapped objects' flags, then the rescan) see the silence.
  const std::optional<Json> third = capture.event("level", 3);
  const std::optional<Json> fourth = capture.event("level", 4);
  ASSERT_TRUE(third && fourth);
  EXPECT_EQ((*third)["sourcePlaying"], false);
  EXPECT_EQ((*fourth)["sourcePlaying"], false);
  capture.send("stop\n");
  EXPECT_EQ(capture.waitForExit(), 0);
  EXPECT_EQ(capture.end(), 0);
  EXPECT_EQ(capture.seen("processes"), 1);
}

}  // namespace
}  // namespace zavro::livetap
