// The program itself, run as a subprocess the way the end-to-end tests and the demo run it: start
// it on a temporary bridge folder, wait for its ready line, talk to it, stop it with SIGTERM and
// read its summary.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

extern char** environ;

namespace zavro::refapp {
namespace {

using testing::TempDir;

struct Child {
  pid_t pid = -1;
  std::FILE* out = nullptr;  // its standard output

  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out) std::fclose(out);
  }
  std::string Line() {
    char buf[4096];
    return out && std::fgets(buf, sizeof buf, out) ? std::string(buf) : std::string();
  }
  std::string Rest() {
    std::string all;
    for (std::string l = Line(); !l.empty(); l = Line()) all += l;
    return all;
  }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

void Spawn(Child& child, std::vector<std::string> args) {
  args.insert(args.begin(), ZAVRO_REFERENCE_APP);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  ASSERT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
}

TEST(ReferenceApp, HelpAndUsageErrors) {
  Child help;
  Spawn(help, {"--help"});
  EXPECT_EQ(help.Line().rfind("Usage: zavro-reference-app", 0), 0u);
  const std::string rest = help.Rest();
  for (const char* option : {"--bridge-dir", "--misbehave", "--exit-after-frames", "--duration", "--print-summary"})
    EXPECT_NE(rest.find(option), std::string::npos) << option;
  EXPECT_EQ(help.Wait(), 0);

  Child bad;
  Spawn(bad, {"--misbehave", "sulk"});
  EXPECT_EQ(bad.Rest(), "");
  EXPECT_EQ(bad.Wait(), 64);
}

TEST(ReferenceApp, ReadyLineHandshakeSignalAndSummary) {
  TempDir tmp;
  Child app;
  Spawn(app, {"--bridge-dir", tmp.File("bridge"), "--out", tmp.File("out"), "--print-summary"});
  const Json ready = ParseJson(app.Line());
  ASSERT_EQ(ready["event"], "ready") << ready.dump();
  EXPECT_EQ(ready["socket"], tmp.File("bridge/bridge.sock"));
  EXPECT_EQ(ready["summary"], tmp.File("out/summary.json"));

  TestClient c;
  ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  Json welcome, m;
  ASSERT_TRUE(c.Handshake(welcome));
  ASSERT_TRUE(c.NextOfType("live.request", m));
  ASSERT_TRUE(c.SendAudio(CountingBlock(0, 512, 0)));
  ASSERT_TRUE(c.SendJson({{"t", "comments.get"}, {"trackId", "trk-demo-1"}}));
  ASSERT_TRUE(c.NextOfType("comments.get.result", m));

  ASSERT_EQ(kill(app.pid, SIGTERM), 0);
  EXPECT_TRUE(c.WaitClosed());
  const Json printed = ParseJson(app.Rest());
  EXPECT_EQ(app.Wait(), 0);
  const Json summary = ParseJson(testing::ReadFile(tmp.File("out/summary.json")));
  EXPECT_EQ(printed, summary);
  EXPECT_EQ(summary["exitReason"], "stopped");
  EXPECT_EQ(summary["authenticated"], 1);
  EXPECT_EQ(summary["audio"]["blocks"], 1);
  EXPECT_EQ(summary["sessions"][0]["end"], "app exiting");
}

TEST(ReferenceApp, SetupFailureIsReportedWithExitCode1) {
  TempDir tmp;
  std::ofstream(tmp.File("bridge")) << "a file where the folder should be";
  Child app;
  Spawn(app, {"--bridge-dir", tmp.File("bridge"), "--out", tmp.File("out")});
  EXPECT_EQ(app.Rest(), "");  // no ready line
  EXPECT_EQ(app.Wait(), 1);
}

}  // namespace
}  // namespace zavro::refapp
