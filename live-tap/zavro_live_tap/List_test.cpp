// The `list` command from the outside, against a described world: which apps appear, their
// fields, and the order.

#include <gtest/gtest.h>

#include "live-tap/testing/LiveTapProcess.h"

namespace zavro::livetap {
namespace {

using testing::LiveTapProcess;

TEST(ListCommand, ListsTheRegularAppsThatHaveAudio) {
  const Json world = Json::parse(R"({
    "macos": "15.1",
    "self": 900,
    "processes": [
      {"pid": 400, "app": {"name": "zebra", "bundleId": "com.example.zebra"},
       "audio": {"tone": 300, "playing": true}},
      {"pid": 410, "app": {"name": "Browser", "bundleId": "org.example.browser"}},
      {"pid": 411, "ppid": 410, "audio": {"tone": 500, "playing": false}},
      {"pid": 412, "bundleId": "org.example.browser.renderer",
       "audio": {"tone": 600, "playing": true}},
      {"pid": 420, "app": {"name": "Agent", "policy": "accessory"},
       "audio": {"tone": 700, "playing": true}},
      {"pid": 430, "app": {"name": "Quiet"}},
      {"pid": 440, "app": {}, "audio": {"tone": 800, "playing": false}},
      {"pid": 450, "app": {"bundleId": "net.example/slash"}, "audio": {"tone": 900, "playing": true}},
      {"pid": 460, "app": {"name": "Zoom"}},
      {"pid": 461, "responsible": 460, "audio": {"tone": 1000, "playing": true}},
      {"pid": 900, "app": {"name": "ZAVRO Live Tap"}, "audio": {"tone": 1100, "playing": true}}
    ]})");
  LiveTapProcess process(LIVETAP_TEST_BINARY, LiveTapProcess::Options::run({"list"}, world.dump()));
  EXPECT_EQ(process.wait(), 0);
  // Sorted by name in byte order (upper case first); the tool, the agent and the silent app are
  // left out; an app with neither name nor bundle id is "App"; the browser counts its child and
  // its renderer (by bundle id), Zoom its helper (by responsibility).
  EXPECT_EQ(process.output(),
            R"([{"bundleId":"","name":"App","pid":440,"playing":false,"processes":1},)"
            R"({"bundleId":"org.example.browser","name":"Browser","pid":410,"playing":true,"processes":2},)"
            R"({"bundleId":"","name":"Zoom","pid":460,"playing":true,"processes":1},)"
            R"({"bundleId":"net.example\/slash","name":"net.example\/slash","pid":450,"playing":true,"processes":1},)"
            R"({"bundleId":"com.example.zebra","name":"zebra","pid":400,"playing":true,"processes":1}])"
            "\n");
  EXPECT_TRUE(process.lines(2).empty());
}

TEST(ListCommand, AnEmptyWorldListsNothing) {
  LiveTapProcess process(LIVETAP_TEST_BINARY, LiveTapProcess::Options::run({"list"}, R"({"macos": "14.2"})"));
  EXPECT_EQ(process.wait(), 0);
  EXPECT_EQ(process.output(), "[]\n");
}

}  // namespace
}  // namespace zavro::livetap
