#include "live-tap/LiveTapCore/ProcessTree.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using Pids = std::vector<std::int32_t>;

AudioProcessInfo proc(std::int32_t pid, std::int32_t ppid = 0,
                      std::optional<std::string> bundleId = std::nullopt,
                      std::optional<std::int32_t> responsible = std::nullopt) {
  return {pid, ppid, std::move(bundleId), responsible};
}

// A parent chain start -> start-1 -> ... -> end, then end -> 1.
ParentMap chain(std::int32_t start, std::int32_t end) {
  ParentMap m;
  for (std::int32_t p = start; p > end; --p) m[p] = p - 1;
  m[end] = 1;
  return m;
}

TEST(ProcessTree, DescendsWalksUpTheParentChain) {
  const ParentMap tree{{300, 200}, {200, 100}, {100, 1}, {50, 1}};
  EXPECT_TRUE(descends(300, 100, tree));   // grandchild
  EXPECT_TRUE(descends(100, 100, tree));   // itself
  EXPECT_FALSE(descends(50, 100, tree));   // reaches launchd without meeting the app
  EXPECT_FALSE(descends(100, 300, tree));  // ancestors do not descend from children
  EXPECT_FALSE(descends(400, 100, tree));  // unknown pid
  EXPECT_FALSE(descends(300, 1, tree));    // nothing counts as below launchd
  EXPECT_FALSE(descends(1, 1, tree));
  EXPECT_FALSE(descends(0, 0, tree));
}

TEST(ProcessTree, WalkStopsOnLoops) {
  const ParentMap loop{{10, 11}, {11, 10}};
  EXPECT_FALSE(descends(10, 99, loop));
  EXPECT_TRUE(descends(10, 11, loop));
}

TEST(ProcessTree, WalkComparesAtMost64Pids) {
  // From 1064 down: the 64th pid of the walk is 1001, the 65th would be 1000.
  const ParentMap tree = chain(1064, 900);
  EXPECT_TRUE(ancestorWalk(1064, 1001, tree));
  EXPECT_FALSE(ancestorWalk(1064, 1000, tree));
  EXPECT_TRUE(descends(1064, 1001, tree));
  EXPECT_FALSE(descends(1064, 1000, tree));
}

TEST(ProcessTree, SelectsTheAppsProcesses) {
  const ParentMap tree{{500, 1}, {510, 500}, {520, 510}, {600, 1}, {700, 1}, {800, 1}};
  const std::unordered_set<std::int32_t> none;
  struct Case {
    const char* what;
    std::vector<AudioProcessInfo> processes;
    std::optional<std::string> appBundle;
    Pids expected;
  } const cases[] = {
      {"the app itself", {proc(500)}, {}, {500}},
      {"a grandchild by descent", {proc(520)}, {}, {520}},
      {"a stranger", {proc(600)}, {}, {}},
      {"a process missing from the table adds its own parent",
       {proc(900, 520)}, {}, {900}},
      {"bundle id equal", {proc(600, 1, "com.maker.app")}, "com.maker.app", {600}},
      {"bundle id extended after a dot",
       {proc(600, 1, "com.maker.app.helper")}, "com.maker.app", {600}},
      {"bundle id extended without a dot",
       {proc(600, 1, "com.maker.apphelper")}, "com.maker.app", {}},
      {"app bundle id with surrounding spaces",
       {proc(600, 1, "com.maker.app")}, " \tcom.maker.app ", {600}},
      {"process bundle id is not trimmed",
       {proc(600, 1, " com.maker.app")}, "com.maker.app", {}},
      {"app bundle id only spaces", {proc(600, 1, "")}, "   ", {}},
      {"app bundle id is a prefix of nothing but dot",
       {proc(600, 1, "com.maker.app.")}, "com.maker.app", {600}},
      {"responsible pid is the app", {proc(700, 1, {}, 500)}, {}, {700}},
      {"responsible pid below the app", {proc(700, 1, {}, 520)}, {}, {700}},
      {"responsible pid of itself is ignored", {proc(800, 1, {}, 800)}, {}, {}},
      {"responsible pid of launchd is ignored", {proc(700, 1, {}, 1)}, {}, {}},
      {"duplicates appear once, in list order",
       {proc(520), proc(600), proc(500), proc(520)}, {}, {520, 500}},
      {"pids below 2 never", {proc(1, 0, "com.maker.app"), proc(0, 0, "com.maker.app")},
       "com.maker.app", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(appAudioPids(500, c.appBundle, c.processes, tree, none), c.expected) << c.what;
  }
}

TEST(ProcessTree, AnAppPidBelow2SelectsNothing) {
  const std::vector<AudioProcessInfo> processes{proc(500, 1, "com.x"), proc(2, 1)};
  for (const std::int32_t app : {0, 1, -5}) {
    EXPECT_EQ(appAudioPids(app, "com.x", processes, {}, {}), Pids{}) << app;
  }
}

TEST(ProcessTree, NeverSelectsAnExcludedPid) {
  const ParentMap tree{{510, 500}, {520, 500}};
  const std::vector<AudioProcessInfo> processes{proc(510), proc(520)};
  EXPECT_EQ(appAudioPids(500, {}, processes, tree, {510}), Pids{520});
}

TEST(ProcessTree, WithoutAProcessTableFallsBackToIdentityBundleAndResponsible) {
  const std::vector<AudioProcessInfo> processes{proc(500), proc(510, 0, "com.x.renderer"),
                                                proc(520, 0, {}, 500), proc(530)};
  EXPECT_EQ(appAudioPids(500, "com.x", processes, {}, {}), (Pids{500, 510, 520}));
}

TEST(ProcessTree, SameProcessSetIgnoresOrderAndRepetition) {
  EXPECT_TRUE(sameProcessSet(Pids{1, 2, 3}, Pids{3, 1, 2}));
  EXPECT_TRUE(sameProcessSet(Pids{1, 2, 2}, Pids{2, 1}));
  EXPECT_TRUE(sameProcessSet(Pids{}, Pids{}));
  EXPECT_FALSE(sameProcessSet(Pids{1, 2}, Pids{1, 3}));
  EXPECT_FALSE(sameProcessSet(Pids{1}, Pids{}));
  const std::vector<std::uint32_t> objects{71, 72};
  EXPECT_TRUE(sameProcessSet(objects, std::vector<std::uint32_t>{72, 71, 71}));
}

// Each process goes to the one app responsible for it: a parent app gets neither its child's nor
// its grandchild's process when another app is responsible for them.
TEST(ProcessTree, ResponsibilityGivesEachProcessToOneApp) {
  auto proc = [](std::int32_t pid, std::optional<std::int32_t> responsible) {
    AudioProcessInfo info;
    info.pid = pid;
    info.ppid = 1;
    info.responsiblePid = responsible;
    return info;
  };
  const std::vector<AudioProcessInfo> processes = {
      proc(100, 100),           // the terminal plays itself
      proc(200, 200),           // the player it started has a window: its own app
      proc(300, 200),           // the player's helper
      proc(300, 200),           // listed twice
      proc(400, std::nullopt),  // nobody answered for it
      proc(1, 1), proc(500, 100)};
  struct Case {
    std::int32_t app;
    std::unordered_set<std::int32_t> excluded;
    std::vector<std::int32_t> pids;
  } const cases[] = {
      {100, {}, {100, 500}},  {200, {}, {200, 300}}, {300, {}, {}},
      {200, {300}, {200}},    {1, {}, {}},           {0, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(responsibleAudioPids(c.app, processes, c.excluded), c.pids) << "app " << c.app;
  }
}

}  // namespace
}  // namespace zavro::livetap
