// The push-to-talk watcher from the outside, where the process boundary is the behaviour: the real
// program (its test variant, on described worlds) refusing to start with exit code 3, and ending
// quietly with 0 when told, when its streams go or on SIGTERM. Everything it reports goes to
// standard output. What it reports while it runs is PushToTalkTap_test.cpp's.

#include <signal.h>

#include <gtest/gtest.h>

#include <functional>

#include "live-tap/testing/LiveTapProcess.h"

namespace zavro::livetap {
namespace {

using testing::kOut;
using testing::LiveTapProcess;
using namespace std::chrono_literals;

Json pttWorld() {
  return Json::parse(R"({"macos": "14.4.1", "inputMonitoring": "granted",
                         "processes": [{"pid": 600, "app": {"name": "Notes"}}]})");
}

LiveTapProcess::Options ptt(const Json& world, LiveTapProcess::Options options = {}) {
  options.args = {"ptt"};
  options.system = world.dump();
  return options;
}

TEST(PushToTalkProcess, RefusesToStartWithExitCodeThree) {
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
    Json world = pttWorld();
    world.merge_patch(Json::parse(c.change));
    LiveTapProcess process(LIVETAP_TEST_BINARY, ptt(world));
    EXPECT_EQ(process.wait(), 3);
    EXPECT_EQ(process.lines(kOut), std::vector<std::string>{c.line});
    EXPECT_TRUE(process.lines(2).empty());
  }
}

TEST(PushToTalkProcess, EndsQuietlyWhenToldWhenItsStreamsGoOrOnSigterm) {
  struct Case {
    const char* name;
    std::function<void(LiveTapProcess&)> end;
    LiveTapProcess::Options options;
  } const cases[] = {
      {"stop", [](LiveTapProcess& p) { p.send("stop\n"); }, LiveTapProcess::Options()},
      {"end of input", [](LiveTapProcess& p) { p.closeInput(); }, LiveTapProcess::Options()},
      {"SIGTERM", [](LiveTapProcess& p) { p.signal(SIGTERM); }, LiveTapProcess::Options()},
      {"standard output refuses to write", [](LiveTapProcess&) {}, LiveTapProcess::Options::writingTo("/dev/full")},
      {"the reader of standard output is gone", [](LiveTapProcess&) {}, LiveTapProcess::Options::withOutputClosed()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveTapProcess process(LIVETAP_TEST_BINARY, ptt(pttWorld(), c.options));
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
