// The push-to-talk watcher in the test process, on described worlds whose clock the test steps:
// their input events, tap notices, sleep and app activations arrive on a timeline, and the control
// lines reach the watcher on its main loop, as its input thread hands them over, so that each is
// in place before the world moves on. Everything it reports goes to standard output. What the
// process boundary decides is PushToTalkProcess_test.cpp's.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "live-tap/testing/PushToTalkTestAccess.h"
#include "live-tap/testing/SessionRun.h"
#include "live-tap/zavro_live_tap/PushToTalkTap.h"

namespace zavro::livetap {
namespace {

using testing::kOut;
using namespace std::chrono_literals;

// Every timeline ends with an app activation at eight world seconds ("focus").
Json pttWorld(const char* timeline) {
  Json world = Json::parse(R"({"macos": "14.4.1", "inputMonitoring": "granted",
                               "processes": [{"pid": 600, "app": {"name": "Notes"}}]})");
  world["timeline"] = Json::parse(timeline);
  world["timeline"].push_back({{"at", 8}, {"do", "activate"}, {"pid", 600}});
  return world;
}

struct PttRun : testing::SessionRun<PushToTalkTap> {
  explicit PttRun(const Json& world, const testing::PipeOptions& options = {})
      : SessionRun(
            world.dump(),
            [](Platform& platform, const Streams& streams) {
              return std::make_unique<PushToTalkTap>(platform, streams);
            },
            options) {}

  // Each line of `lines` to the watcher, in order, as if read from standard input.
  void control(const std::string& lines) {
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      onMainLoop([&] { PushToTalkTestAccess::control(session(), line); });
    }
  }
  // "stop", which returns once every line before it is written.
  int stop() {
    control("stop\n");
    return waitForExit().value_or(-1);
  }
};

// The lines after "ready", shortened: "down", "up:<reason>", "capture:<type>:<key or button>:<mods>",
// "focus".
std::vector<std::string> shortLines(const testing::StreamPipes& pipes) {
  std::vector<std::string> lines;
  for (const Json& e : pipes.events(kOut)) {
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

TEST(PushToTalkTap, ReportsTheBindingsTransitions) {
  struct Case {
    const char* name;
    std::string control;     // handled before the world moves
    const char* timeline;
    std::vector<std::string> lines;
    std::string afterDown;   // handled once "down" arrived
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PttRun ptt(pttWorld(c.timeline));
    const std::optional<Json> ready = ptt.waitForEvent(kOut, "ready", 10s);
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["access"], true);
    ptt.control(c.control);
    if (!c.afterDown.empty()) {
      ASSERT_TRUE(ptt.advanceTo(4100ms));
      ASSERT_TRUE(ptt.waitForEvent(kOut, "down", 10s));
      ptt.control(c.afterDown);
    }
    ASSERT_TRUE(ptt.advanceTo(9s));
    EXPECT_EQ(ptt.stop(), 0);
    EXPECT_EQ(ptt.end(), 0);
    EXPECT_EQ(shortLines(ptt), c.lines);
  }
}

// "stop" ends the watcher only once every line sent before it is written, even when the reader is
// slow: here nobody reads until after the stop, so most lines still wait behind a full pipe.
TEST(PushToTalkTap, StopWritesEveryQueuedLine) {
  constexpr int kPresses = 2000;  // 4000 lines, several times what a pipe holds
  Json burst = Json::array();
  for (int i = 0; i < kPresses; ++i) {
    burst.push_back({{"at", 2}, {"do", "key"}, {"key", i % 50}, {"down", true}});
    burst.push_back({{"at", 2}, {"do", "key"}, {"key", i % 50}, {"down", false}});
  }
  testing::PipeOptions held;
  held.holdOutput = true;
  PttRun ptt(pttWorld(burst.dump().c_str()), held);
  ptt.control("capture on\n");
  ASSERT_TRUE(ptt.advanceTo(3s));  // the burst, every line queued
  // The stop waits for the queue, which waits for a reader: hand it over, then read.
  ptt.world().mac().mainLoop().post([&ptt] { PushToTalkTestAccess::control(ptt.session(), "stop"); });
  ptt.releaseOutput();
  EXPECT_EQ(ptt.waitForExit(), 0);
  EXPECT_EQ(ptt.end(), 0);
  const std::vector<std::string> lines = shortLines(ptt);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("capture:"); }),
            2 * kPresses);
}

}  // namespace
}  // namespace zavro::livetap
