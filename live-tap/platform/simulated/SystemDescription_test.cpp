#include "live-tap/platform/simulated/SystemDescription.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(SystemDescription, ReadsVersionTexts) {
  struct Case {
    std::string text;
    bool ok;
    OsVersion version;
  } const cases[] = {
      {"14.2.1", true, {14, 2, 1}}, {"14.2", true, {14, 2, 0}}, {"15", true, {15, 0, 0}},
      {"014.01.0", true, {14, 1, 0}}, {"", false, {}},          {"14.", false, {}},
      {".14", false, {}},             {"14..2", false, {}},     {"14.2.1.0", false, {}},
      {"14.2b", false, {}},           {"-14", false, {}},       {"1234567", false, {}},
  };
  for (const Case& c : cases) {
    OsVersion v{9, 9, 9};
    EXPECT_EQ(parseVersionText(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.version) << c.text;
    }
  }
}

TEST(SystemDescription, ReadsADescription) {
  SystemDescription d;
  std::string reason;
  ASSERT_TRUE(parseSystemDescription(
      R"({"macos":"14.1.2","inputMonitoring":"granted","inputMonitoringPrompt":"allow",
          "apps":[{"pid":500}]})",
      d, reason))
      << reason;
  EXPECT_EQ(d.macos, (OsVersion{14, 1, 2}));
  EXPECT_EQ(d.inputMonitoring, SystemDescription::Access::granted);
  EXPECT_TRUE(d.allowOnPrompt);

  ASSERT_TRUE(parseSystemDescription(R"({"macos":"15.0"})", d, reason));
  EXPECT_EQ(d.inputMonitoring, SystemDescription::Access::undetermined);
  EXPECT_FALSE(d.allowOnPrompt);
}

constexpr const char* kWorld = R"({
    "macos": "14.4", "speed": 20, "objectLog": "/tmp/objects.log",
    "devices": [{"uid": "Speakers", "rate": 48000},
                {"uid": "Headphones", "rate": 44100, "inputStreams": 2, "uidReadable": false}],
    "defaultOutput": "Speakers",
    "tapFormat": {"interleaved": false, "channels": 3},
    "processes": [
      {"pid": 500, "app": {"name": "Music", "bundleId": "com.example.music"},
       "bundleId": "com.example.music", "audio": {"tone": 440}},
      {"pid": 501, "ppid": 500, "alive": false, "responsible": -1, "signalable": false,
       "app": {"policy": "accessory"}, "audio": {"tone": 1000, "playing": false}}
    ],
    "self": 900, "responsibility": false,
    "failures": {"tapCreate": 560947818, "eventTap": 1},
    "timeline": [
      {"at": 9, "do": "fail", "call": "tapUpdate", "status": -50},
      {"at": 3, "do": "play", "pid": 501, "tone": 220},
      {"at": 3, "do": "key", "key": 61, "down": true, "flags": 18446744073709551615,
       "delivered": false},
      {"at": 4, "do": "tapDisabled", "by": "userInput"},
      {"at": 5, "do": "rate", "uid": "Headphones", "rate": 96000},
      {"at": 6, "do": "button", "button": 3, "down": false}
    ]})";

TEST(SystemDescription, ReadsAWorld) {
  SystemDescription d;
  std::string reason;
  ASSERT_TRUE(parseSystemDescription(kWorld, d, reason)) << reason;
  EXPECT_EQ(d.speed, 20);
  EXPECT_EQ(d.objectLog, "/tmp/objects.log");
  ASSERT_EQ(d.devices.size(), 2u);
  EXPECT_EQ(d.devices[1].uid, "Headphones");
  EXPECT_EQ(d.devices[1].rate, 44100);
  EXPECT_EQ(d.devices[1].inputStreams, 2u);
  EXPECT_FALSE(d.devices[1].uidReadable);
  EXPECT_TRUE(d.devices[0].uidReadable);
  EXPECT_EQ(d.defaultOutput, "Speakers");
  EXPECT_FALSE(d.tapFormat.interleaved);
  EXPECT_EQ(d.tapFormat.channels, 3u);
  ASSERT_EQ(d.processes.size(), 2u);
  const auto& music = d.processes[0];
  EXPECT_EQ(music.ppid, 1);
  EXPECT_TRUE(music.alive);
  EXPECT_EQ(music.app->name, "Music");
  EXPECT_EQ(music.app->policy, ActivationPolicy::regular);
  EXPECT_EQ(music.audio->tone, 440);
  EXPECT_TRUE(music.audio->playing);
  EXPECT_FALSE(music.responsible.has_value());
  const auto& helper = d.processes[1];
  EXPECT_EQ(helper.ppid, 500);
  EXPECT_FALSE(helper.alive);
  EXPECT_EQ(helper.responsible, -1);
  EXPECT_FALSE(helper.signalable);
  EXPECT_EQ(helper.app->policy, ActivationPolicy::accessory);
  EXPECT_FALSE(helper.app->name.has_value());
  EXPECT_FALSE(helper.audio->playing);
  EXPECT_EQ(d.self, 900);
  EXPECT_FALSE(d.responsibility);
  EXPECT_EQ(d.failures[static_cast<std::size_t>(FailingCall::tapCreate)], 560947818);
  EXPECT_EQ(d.failures[static_cast<std::size_t>(FailingCall::eventTap)], 1);
  EXPECT_EQ(d.failures[static_cast<std::size_t>(FailingCall::tapUpdate)], 0);

  using Action = SystemDescription::Action;
  ASSERT_EQ(d.timeline.size(), 6u);  // in time order, ties kept in file order
  EXPECT_EQ(d.timeline[0].action, Action::play);
  EXPECT_EQ(d.timeline[0].tone, 220);
  EXPECT_EQ(d.timeline[1].action, Action::key);
  EXPECT_EQ(d.timeline[1].key, 61);
  EXPECT_EQ(d.timeline[1].flags, ~std::uint64_t{0});
  EXPECT_FALSE(d.timeline[1].delivered);
  EXPECT_FALSE(d.timeline[1].autorepeat);
  EXPECT_FALSE(d.timeline[2].byTimeout);
  EXPECT_EQ(d.timeline[3].rate, 96000);
  EXPECT_EQ(d.timeline[4].button, 3u);
  EXPECT_FALSE(d.timeline[4].down);
  EXPECT_EQ(d.timeline[5].action, Action::fail);
  EXPECT_EQ(d.timeline[5].call, FailingCall::tapUpdate);
  EXPECT_EQ(d.timeline[5].status, -50);
}

// Every prefix of a world and every single-byte change of it is either a description or refused
// with a reason.
TEST(SystemDescription, CutOrFlippedTextIsReadOrRefused) {
  const std::string world = kWorld;
  for (std::size_t n = 0; n < world.size(); ++n) {
    SystemDescription d;
    std::string reason;
    EXPECT_FALSE(parseSystemDescription(world.substr(0, n), d, reason)) << n;
    EXPECT_FALSE(reason.empty()) << n;
  }
  for (std::size_t i = 0; i < world.size(); ++i) {
    for (const char c : {'0', '-', '"', '}', 'x'}) {
      std::string text = world;
      text[i] = c;
      SystemDescription d;
      std::string reason;
      if (!parseSystemDescription(text, d, reason)) {
        EXPECT_FALSE(reason.empty()) << text;
      }
    }
  }
}

TEST(SystemDescription, RefusesOversizedLists) {
  std::string processes;
  for (std::size_t i = 1; i <= kMaxDescribedProcesses + 1; ++i) {
    processes += (i > 1 ? "," : "") + std::string("{\"pid\":") + std::to_string(i) + "}";
  }
  SystemDescription d;
  std::string reason;
  EXPECT_FALSE(parseSystemDescription(R"({"macos":"14.2","processes":[)" + processes + "]}", d,
                                      reason));
  EXPECT_NE(reason.find("more than"), std::string::npos) << reason;
}

TEST(SystemDescription, RefusesMalformedDescriptions) {
  const char* const texts[] = {
      "",
      "[]",
      "{\"macos\":\"14.2\",}",
      "{}",
      R"({"macos":14.2})",
      R"({"macos":"fourteen"})",
      R"({"macos":"14.2","inputMonitoring":true})",
      R"({"macos":"14.2","inputMonitoring":"maybe"})",
      R"({"macos":"14.2","inputMonitoringPrompt":"yes"})",
      // A known key of the wrong kind, out of its bounds, or naming nothing described.
      R"({"macos":"14.2","speed":0})",
      R"({"macos":"14.2","speed":1001})",
      R"({"macos":"14.2","speed":"fast"})",
      R"({"macos":"14.2","objectLog":"relative/log"})",
      R"({"macos":"14.2","devices":{}})",
      R"({"macos":"14.2","devices":[{"rate":48000}]})",
      R"({"macos":"14.2","devices":[{"uid":"A","rate":0}]})",
      R"({"macos":"14.2","devices":[{"uid":"A","rate":1000001}]})",
      R"({"macos":"14.2","devices":[{"uid":"A","rate":48000},{"uid":"A","rate":44100}]})",
      R"({"macos":"14.2","devices":[{"uid":"A","rate":48000,"inputStreams":-1}]})",
      R"({"macos":"14.2","devices":[{"uid":"A","rate":48000,"inputStreams":1.5}]})",
      R"({"macos":"14.2","defaultOutput":"B","devices":[{"uid":"A","rate":48000}]})",
      R"({"macos":"14.2","tapFormat":{"channels":0}})",
      R"({"macos":"14.2","tapFormat":{"interleaved":"yes"}})",
      R"({"macos":"14.2","processes":[{"ppid":1}]})",
      R"({"macos":"14.2","processes":[{"pid":0}]})",
      R"({"macos":"14.2","processes":[{"pid":5},{"pid":5}]})",
      R"({"macos":"14.2","processes":[{"pid":5,"app":{"policy":"agent"}}]})",
      R"({"macos":"14.2","processes":[{"pid":5,"audio":{"tone":0}}]})",
      R"({"macos":"14.2","devices":[{"uid":"A","rate":8000}],"processes":[{"pid":5,"audio":{"tone":4000}}]})",
      R"({"macos":"14.2","processes":[{"pid":5,"audio":{"tone":440}}],
          "devices":[{"uid":"A","rate":48000}],"timeline":[{"at":1,"do":"rate","uid":"A","rate":800}]})",
      R"({"macos":"14.2","processes":[{"pid":5,"responsible":4294967296}]})",
      R"({"macos":"14.2","self":0})",
      R"({"macos":"14.2","failures":{"tapCreat":1}})",
      R"({"macos":"14.2","failures":{"tapCreate":"1"}})",
      R"({"macos":"14.2","timeline":[{"do":"sleep"}]})",
      R"({"macos":"14.2","timeline":[{"at":-1,"do":"sleep"}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"dance"}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"play","pid":7}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"fail","call":"tapCreate"}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"key","key":65536,"down":true}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"key","key":1,"flags":-1}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"tapDisabled","by":"user"}]})",
      R"({"macos":"14.2","timeline":[{"at":1,"do":"defaultOutput","uid":"Nowhere"}]})",
  };
  for (const char* text : texts) {
    SystemDescription d;
    std::string reason;
    EXPECT_FALSE(parseSystemDescription(text, d, reason)) << text;
    EXPECT_FALSE(reason.empty()) << text;
  }
}

}  // namespace
}  // namespace zavro::livetap
