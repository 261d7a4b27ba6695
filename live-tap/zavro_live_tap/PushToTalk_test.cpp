// The push-to-talk watcher from the outside: the real program against described worlds whose
// input events, tap notices, sleep and app activations arrive on a timeline. Everything it reports
// goes to standard output.

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include "live-tap/testing/LiveTapProcess.h"

namespace zavro::livetap {
namespace {

using testing::LiveTapProcess;
using namespace std::chrono_literals;

constexpr int kOut = 1;

// The world runs four times faster than real time. Its events start four world seconds (1 s)
// after the start, so a bind written right after "ready" is in place long before; every timeline
// ends with an app activation, whose "focus" line tells the test that the world has played
// everything.
Json pttWorld(const char* timeline) {
  Json world = Json::parse(R"({"macos": "14.4.1", "inputMonitoring": "granted", "speed": 4,
                               "processes": [{"pid": 600, "app": {"name": "Notes"}}]})");
  world["timeline"] = Json::parse(timeline);
  world["timeline"].push_back({{"at", 8}, {"do", "activate"}, {"pid", 600}});
  return world;
}

LiveTapProcess::Options ptt(const Json& world, LiveTapProcess::Options options = {}) {
  options.args = {"ptt"};
  options.system = world.dump();
  return options;
}

// The lines after "ready", shortened: "down", "up:<reason>", "capture:<type>:<key or button>:<mods>",
// "focus".
std::vector<std::string> shortLines(const LiveTapProcess& process) {
  std::vector<std::string> lines;
  for (const Json& e : process.events(kOut)) {
    const std::string name = StringField(e, "event");
    if (name == "ready") continue;
    if (name == "up") {
      lines.push_back("up:" + StringField(e, "reason"));
    } else if (name == "capture") {
      const std::string type = StringField(e, "type");
      lines.push_back("capture:" + type + ":" +
                      AnyField(e, type == "mousedown" ? "button" : "key").dump() + ":" +
                      AnyField(e, "mods").dump());
    } else {
      lines.push_back(name);
    }
  }
  return lines;
}

TEST(PushToTalk, RefusesToStartWithoutAccessOrTap) {
  struct Case {
    const char* name;
    const char* change;
    std::string line;
  } const cases[] = {
      {"no Input Monitoring", R"({"inputMonitoring": "denied"})",
       R"({"code":"input_monitoring","event":"error","message":"Allow ZAVRO in System Settings › )"
       R"(Privacy & Security › Input Monitoring to use a push-to-talk key while another app is in )"
       R"(front."})"},
      {"the tap is refused", R"({"failures": {"eventTap": 1}})",
       R"({"code":"tap_failed","event":"error","message":"macOS refused the push-to-talk key )"
       R"(watch. Check Input Monitoring for ZAVRO in System Settings, then try again."})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json world = pttWorld("[]");
    world.merge_patch(Json::parse(c.change));
    LiveTapProcess process(LIVETAP_TEST_BINARY, ptt(world));
    EXPECT_EQ(process.wait(), 3);
    EXPECT_EQ(process.lines(kOut), std::vector<std::string>{c.line});
    EXPECT_TRUE(process.lines(2).empty());
  }
}

TEST(PushToTalk, ReportsTheBindingsTransitions) {
  struct Case {
    const char* name;
    std::string control;     // written after "ready"
    const char* timeline;
    std::vector<std::string> lines;
    std::string afterDown;   // written once "down" arrived
  } const cases[] = {
      {"F5 pressed, held with auto-repeat, released", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.2, "do": "key", "key": 96, "down": true, "autorepeat": true},
           {"at": 4.4, "do": "key", "key": 96, "down": true, "autorepeat": true},
           {"at": 4.6, "do": "key", "key": 96, "down": false}])",
       {"down", "up:key", "focus"}, ""},
      {"modifiers must match exactly", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true, "flags": 131072},
           {"at": 4.2, "do": "key", "key": 96, "down": false}])",
       {"focus"}, ""},
      {"Shift+F5, Shift released first", "bind key 96 4\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true, "flags": 131072},
           {"at": 4.2, "do": "key", "key": 56, "down": false, "flags": 0},
           {"at": 4.4, "do": "key", "key": 96, "down": false}])",
       {"down", "up:key", "focus"}, ""},
      {"right Option, not left", "bind key 61 0\n",
       R"([{"at": 4, "do": "key", "key": 58, "down": true, "flags": 524320},
           {"at": 4.2, "do": "key", "key": 58, "down": false, "flags": 0},
           {"at": 4.4, "do": "key", "key": 61, "down": true, "flags": 524352},
           {"at": 4.6, "do": "key", "key": 61, "down": false, "flags": 0}])",
       {"down", "up:key", "focus"}, ""},
      {"mouse button 4 (the platform's 3)", "bind button 4 0\n",
       R"([{"at": 4, "do": "button", "button": 3, "down": true},
           {"at": 4.2, "do": "button", "button": 2, "down": true},
           {"at": 4.4, "do": "button", "button": 3, "down": false}])",
       {"down", "up:key", "focus"}, ""},
      {"nothing before a bind", "",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.2, "do": "key", "key": 96, "down": false}])",
       {"focus"}, ""},
      {"rebound while held", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 7, "do": "key", "key": 96, "down": false}])",
       {"down", "up:rebind", "focus"}, "bind key 97 0\n"},
      {"unbound while held", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true}])",
       {"down", "up:rebind", "focus"}, "unbind\n"},
      {"a lost release found by the poll", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.6, "do": "key", "key": 96, "down": false, "delivered": false}])",
       {"down", "up:missed_up", "focus"}, ""},
      {"the tap is disabled while held, then works again", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.5, "do": "tapDisabled", "by": "timeout"},
           {"at": 5, "do": "key", "key": 96, "down": false},
           {"at": 5.5, "do": "key", "key": 96, "down": true},
           {"at": 5.7, "do": "tapDisabled", "by": "userInput"},
           {"at": 6, "do": "key", "key": 96, "down": false}])",
       {"down", "up:tap_disabled", "down", "up:tap_disabled", "focus"}, ""},
      {"sleep while held, and while not", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.5, "do": "sleep"},
           {"at": 5, "do": "sleep"}])",
       {"down", "up:sleep", "focus"}, ""},
      {"another app becomes active while held", "bind key 96 0\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.5, "do": "activate", "pid": 600},
           {"at": 5, "do": "key", "key": 96, "down": false}])",
       {"down", "focus", "up:key", "focus"}, ""},
      {"capture mode reports presses, not repeats or button releases", "capture on\n",
       R"([{"at": 4, "do": "key", "key": 5, "down": true, "flags": 262144},
           {"at": 4.1, "do": "key", "key": 5, "down": true, "autorepeat": true, "flags": 262144},
           {"at": 4.2, "do": "key", "key": 5, "down": false},
           {"at": 4.4, "do": "key", "key": 61, "down": true, "flags": 524352},
           {"at": 4.6, "do": "button", "button": 2, "down": true},
           {"at": 4.8, "do": "button", "button": 2, "down": false}])",
       {"capture:keydown:5:1", "capture:keyup:5:0", "capture:keydown:61:2",
        "capture:mousedown:3:0", "focus"}, ""},
      {"capture mode keeps the binding working", "bind key 96 0\ncapture on\n",
       R"([{"at": 4, "do": "key", "key": 96, "down": true},
           {"at": 4.2, "do": "key", "key": 96, "down": false}])",
       {"capture:keydown:96:0", "down", "capture:keyup:96:0", "up:key", "focus"}, ""},
  };
  // The cases run side by side: each waits on its own world's clock, mostly asleep.
  std::vector<std::thread> runs;
  for (const Case& c : cases) {
    runs.emplace_back([&c] {
      SCOPED_TRACE(c.name);
      LiveTapProcess process(LIVETAP_TEST_BINARY, ptt(pttWorld(c.timeline)));
      const std::optional<Json> ready = process.waitForEvent(kOut, "ready", 10s);
      ASSERT_TRUE(ready);
      EXPECT_EQ((*ready)["access"], true);
      process.send(c.control);
      if (!c.afterDown.empty()) {
        ASSERT_TRUE(process.waitForEvent(kOut, "down", 10s));
        process.send(c.afterDown);
      }
      const int focusLines =
          static_cast<int>(std::count(c.lines.begin(), c.lines.end(), "focus"));
      ASSERT_TRUE(process.waitForEvent(kOut, "focus", 20s, focusLines));
      process.send("stop\n");
      EXPECT_EQ(process.wait(), 0);
      EXPECT_EQ(shortLines(process), c.lines);
    });
  }
  for (std::thread& run : runs) run.join();
}

// "stop" exits only once every line sent before it is written, even when the reader is slow:
// here nobody reads until after the stop, so most lines still wait behind a full pipe.
TEST(PushToTalk, StopWritesEveryQueuedLine) {
  constexpr int kPresses = 2000;  // 4000 lines, several times what a pipe holds
  Json burst = Json::array();
  for (int i = 0; i < kPresses; ++i) {
    burst.push_back({{"at", 8}, {"do", "key"}, {"key", i % 50}, {"down", true}});
    burst.push_back({{"at", 8}, {"do", "key"}, {"key", i % 50}, {"down", false}});
  }
  LiveTapProcess::Options options = ptt(pttWorld(burst.dump().c_str()));
  options.holdOutput = true;
  LiveTapProcess process(LIVETAP_TEST_BINARY, options);
  process.send("capture on\n");
  // The burst comes 2 s after the start (long after "capture on", even for a sanitizer build on a
  // busy machine); the stop well after the watcher handled it.
  std::this_thread::sleep_for(3500ms);
  process.send("stop\n");
  std::this_thread::sleep_for(200ms);
  process.releaseOutput();
  EXPECT_EQ(process.wait(), 0);
  const std::vector<std::string> lines = shortLines(process);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("capture:"); }),
            2 * kPresses);
}

TEST(PushToTalk, EndsQuietlyWhenItsStreamsGoOrOnSigterm) {
  struct Case {
    const char* name;
    std::function<void(LiveTapProcess&)> end;
    LiveTapProcess::Options options;
  } const cases[] = {
      {"end of input", [](LiveTapProcess& p) { p.closeInput(); }, LiveTapProcess::Options()},
      {"SIGTERM", [](LiveTapProcess& p) { p.signal(SIGTERM); }, LiveTapProcess::Options()},
      {"standard output refuses to write", [](LiveTapProcess&) {}, LiveTapProcess::Options::writingTo("/dev/full")},
      {"the reader of standard output is gone", [](LiveTapProcess&) {}, LiveTapProcess::Options::withOutputClosed()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveTapProcess process(LIVETAP_TEST_BINARY, ptt(pttWorld("[]"), c.options));
    if (c.options.stdoutFile.empty() && !c.options.outputClosed) {
      ASSERT_TRUE(process.waitForEvent(kOut, "ready", 10s));
    }
    c.end(process);
    EXPECT_EQ(process.wait(), 0);
    EXPECT_TRUE(process.lines(2).empty());
  }
}

}  // namespace
}  // namespace zavro::livetap
