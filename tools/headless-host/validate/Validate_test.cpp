// `zavro-headless-host validate` as CI and developers run it, as a program of its own: on the bundle
// that ships (with --pass-through), on the correct test plug-in (without), and on the test plug-in
// with one fault planted per run, each of which must fail the check that catches it. A private
// X server runs the editor checks; HOME is a scratch folder, so that the plug-in finds no desktop app.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/SyscallTrap.h"
#include "common/testing/TempDir.h"
#include "common/testing/Xvfb.h"

extern char** environ;

namespace zavro::host {
namespace {

struct ValidateRun {
  int status = -1;                 // exit status, or -1 when the program did not exit normally
  std::vector<std::string> lines;  // its standard output
  double seconds = 0;

  std::string Output() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
  // The line reporting `check` ("PASS x", "FAIL x: ...", "SKIPPED x: ..."), or "".
  std::string LineOf(const std::string& check) const {
    for (const std::string& l : lines) {
      for (const char* verdict : {"PASS ", "FAIL ", "SKIPPED "}) {
        const std::string head = verdict + check;
        if (l.compare(0, head.size(), head) == 0 && (l.size() == head.size() || l[head.size()] == ' ' || l[head.size()] == ':')) {
          return l;
        }
      }
    }
    return {};
  }
  std::string Summary() const { return lines.empty() ? "" : lines.back(); }
  int Count(const std::string& verdict) const {
    int n = 0;
    for (const std::string& l : lines) n += l.compare(0, verdict.size(), verdict) == 0;
    return n;
  }
};

// Runs the program with `args`, its environment changed by `env` ("NAME=value" sets, "NAME" unsets).
ValidateRun RunValidate(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& change : env) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(environment, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  std::vector<std::string> argv = {ZAVRO_HEADLESS_HOST, "validate"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp, envp;
  for (std::string& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  ValidateRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // the editor's web view talks there
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

class Validate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(testing::EnsureDisplay(error)) << error;
  }

  ValidateRun Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    env.push_back("HOME=" + home_.Path());
    return RunValidate(args, env);
  }

  testing::TempDir home_{"zavro-validate"};
};

TEST_F(Validate, TheShippedBundlePassesAsAPassThrough) {
  const ValidateRun r = Run({"--pass-through", ZAVRO_BUNDLE});
  RecordProperty("seconds", std::to_string(r.seconds));
  EXPECT_EQ(r.status, 0) << r.Output();
  EXPECT_EQ(r.Summary(), "validate: all checks passed") << r.Output();
  EXPECT_EQ(r.Count("FAIL "), 0) << r.Output();
  EXPECT_EQ(r.Count("SKIPPED "), 0) << r.Output();  // the editor checks too: there is a display
  EXPECT_EQ(static_cast<size_t>(r.Count("PASS ")), r.lines.size() - 2) << r.Output();  // all but the first and last
  // The arrangements ZAVRO takes: mono to mono and stereo to stereo, nothing else.
  EXPECT_EQ(r.LineOf("buses.arrangements"), "PASS buses.arrangements (accepted mono -> mono, stereo -> stereo)");
}

TEST_F(Validate, ACorrectEffectPassesWithoutPassThrough) {
  const ValidateRun r = Run({ZAVRO_VALIDATE_TEST_BUNDLE});
  EXPECT_EQ(r.status, 0) << r.Output();
  EXPECT_EQ(r.Summary(), "validate: all checks passed") << r.Output();
  EXPECT_EQ(r.LineOf("processing.pass-through"),
            "SKIPPED processing.pass-through: only a pass-through effect passes it: run with --pass-through");
  EXPECT_EQ(r.Count("SKIPPED "), 1) << r.Output();
}

TEST_F(Validate, WithoutADisplayTheEditorChecksSaySo) {
  const ValidateRun r = Run({ZAVRO_VALIDATE_TEST_BUNDLE}, {"DISPLAY"});
  EXPECT_EQ(r.status, 0) << r.Output();
  EXPECT_EQ(r.LineOf("editor.create-view").rfind("PASS", 0), 0u) << r.Output();  // needs no display
  for (const char* check : {"editor.attach", "editor.reopen", "editor.resize", "editor.while-processing"}) {
    EXPECT_EQ(r.LineOf(check), std::string("SKIPPED ") + check + ": no X server (DISPLAY is not set)");
  }
}

TEST_F(Validate, UsageErrorsAndAMissingBundle) {
  EXPECT_EQ(Run({}).status, 2);
  EXPECT_EQ(Run({"--no-such-option", ZAVRO_BUNDLE}).status, 2);
  EXPECT_EQ(Run({"--deadline-scale", "0", ZAVRO_BUNDLE}).status, 2);
  testing::TempDir empty;
  const ValidateRun r = Run({empty.File("Nothing.vst3")});
  EXPECT_EQ(r.status, 1) << r.Output();
  EXPECT_EQ(r.LineOf("module.load").rfind("FAIL module.load: no module at ", 0), 0u) << r.Output();
  EXPECT_EQ(r.LineOf("state.round-trip"), "SKIPPED state.round-trip: the module did not load");
  EXPECT_EQ(r.LineOf("realtime.no-lock"), "SKIPPED realtime.no-lock: the module did not load");
  EXPECT_EQ(r.Summary(), "validate: FAILED: module.load");
}

// One fault planted in the test plug-in, and the check that must catch it.
struct FaultRow {
  const char* fault;  // ZAVRO_VALIDATE_FAULT, or "" for none
  const char* check;
  bool passThrough = false;
  const char* reason = "";  // a part of the FAIL line's reason
  bool display = false;     // the row needs the editor checks (the others skip them, which is quicker)
};

class PlantedFault : public Validate, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(PlantedFault, FailsItsCheck) {
  const FaultRow row = GetParam();
  // A system call made without a library function is seen only by the trap, which sanitizer builds
  // leave out (their runtimes make system calls of their own).
  if (std::string(row.fault) == "syscall-in-process" && !testing::kSystemCallTrapUsable) {
    GTEST_SKIP() << "system calls are not trapped in a sanitizer build";
  }
  std::vector<std::string> args;
  if (row.passThrough) args.push_back("--pass-through");
  // A plug-in that hangs should not hold the test for the whole deadline.
  if (std::string(row.fault) == "hang-in-set-state") args.insert(args.end(), {"--deadline-scale", "0.1"});
  args.push_back(ZAVRO_VALIDATE_TEST_BUNDLE);
  std::vector<std::string> env = {std::string("ZAVRO_VALIDATE_FAULT=") + row.fault};
  if (!row.display) env.push_back("DISPLAY");
  const ValidateRun r = Run(args, env);
  const std::string line = r.LineOf(row.check);
  EXPECT_EQ(r.status, 1) << r.Output();
  EXPECT_EQ(line.rfind(std::string("FAIL ") + row.check + ": ", 0), 0u) << r.Output();
  EXPECT_NE(line.find(row.reason), std::string::npos) << line;
  EXPECT_EQ(r.Summary().rfind("validate: FAILED: ", 0), 0u) << r.Output();
  EXPECT_NE(r.Summary().find(row.check), std::string::npos) << r.Summary();
}

const FaultRow kFaults[] = {
    {"leak-reference", "factory.references", false, "leaked 1 reference"},
    {"unknown-interface", "factory.unknown-ids", false, "unknown interface id"},
    {"accept-before-initialize", "lifecycle.transitions", false, "setActive(1) before initialize was accepted"},
    {"refuse-setup-while-active", "lifecycle.host-call-orders", false, "a silent track"},
    {"wrong-arrangement", "buses.arrangements", false, "answered kResultTrue, but the input reports"},
    {"write-past-block", "processing.block-sizes", false, "wrote past the end"},
    {"", "processing.pass-through", true, "not the input bit for bit"},
    {"state-drift", "state.round-trip", false, "save, load, save changed the state"},
    {"view-keeps-frame", "editor.attach", false, "reference(s) to the host's frame", true},
    {"allocate-in-process", "realtime.no-allocation", false, "process allocated"},
    {"lock-in-process", "realtime.no-lock", false, "pthread_mutex_lock"},
    {"sleep-in-process", "realtime.no-system-call", false, "process slept"},
    {"write-in-process", "realtime.no-system-call", false, "first write"},
    {"syscall-in-process", "realtime.no-system-call", false, "made a system call"},
    {"hang-in-set-state", "factory.references", false, "no answer within its deadline"},
};

std::string FaultName(const ::testing::TestParamInfo<FaultRow>& info) {
  std::string name = *info.param.fault ? info.param.fault : "pass-through-of-an-effect";
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Validate, PlantedFault, ::testing::ValuesIn(kFaults), FaultName);

}  // namespace
}  // namespace zavro::host
