#pragma once
// Test support for the tests of zavro-live-tap on the private Linux desktop that
// scripts/livetap-stack.sh starts (its folder in ZAVRO_LIVETAP_STACK): running programs and shell
// commands inside the stack, restarting its services, the tone apps, the capture, measuring the
// captured audio by its content, and asking the graph whether anything of ours is left.
//
// Threads: one test thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Json.h"
#include "live-tap/testing/LiveTapProcess.h"

namespace zavro::livetap::testing {

using namespace std::chrono_literals;

// The stack's folder; null when the tests run without one (they are then skipped).
const char* stackDir();
// The stack's variables as changes for a child's environment.
std::vector<std::string> stackEnv();
// Runs a shell command inside the stack; its standard output.
std::string shell(const std::string& command);
// Runs scripts/livetap-stack.sh with `arguments` (after the command, the stack's folder goes in
// second place); true when it succeeded.
bool stackScript(const std::string& command, const std::string& arguments = "");
// Restarts the named services of the stack when it goes out of scope (unless `done` says the test
// did it itself): a test that kills a service leaves the stack as it was, whether or not it
// passed.
struct StackRestart {
  std::string services;
  bool done = false;
  ~StackRestart();
};
// The pid of one of the stack's services ("pipewire", "wireplumber", "Xvfb", ...); 0 when none.
std::int32_t stackServicePid(const std::string& name);

// Asks `probe` again every `interval` until it holds or `limit` has passed: for what the test can
// only ask for (the audio graph, /proc, a fresh `list`), where nothing tells it of a change.
bool eventually(const std::function<bool()>& probe, std::chrono::milliseconds limit,
                std::chrono::milliseconds interval = 20ms);

LiveTapProcess::Options inStack(std::vector<std::string> args, std::vector<std::string> extra = {});

// An app: zavro-tone-app playing `left` and `right` Hz (or nothing with `silent`).
struct ToneApp {
  LiveTapProcess process;
  ToneApp(const std::string& name, double left, double right, bool silent = false,
          std::vector<std::string> extraArgs = {}, std::vector<std::string> env = {});
  bool waitForLine(const std::string& text, int count = 1);
  // The pid of the helper started by the `count`th "spawn"; -1 when it does not come.
  std::int32_t helper(int count);
  // The driver's cycles the app's stream was not run for so far (it asks the app); -1 when the
  // app does not say.
  std::int64_t skipped();
  int skippedAsked = 0;
  ~ToneApp();
};

// A capture by the tool of the stack's app `pid`.
struct Capture {
  LiveTapProcess process;
  explicit Capture(std::int32_t pid, std::vector<std::string> env = {});
  std::optional<Json> event(std::string_view name, int count = 1,
                            std::chrono::milliseconds timeout = 8s);
  // How many events of `name` came so far.
  int count(std::string_view name) const;
};

struct Channel {
  double rms = 0;
  double frequency = 0;
};

// Level and dominant frequency (100 to 1500 Hz, to 1 Hz) of one channel of interleaved stereo.
Channel measure(const std::vector<float>& samples, int channel, double rate);
// The last `seconds` of interleaved stereo float bytes.
std::vector<float> tail(const std::string& bytes, double seconds, double rate);
// Both channels carry the tone app's tones at its level.
void expectTone(const std::vector<float>& samples, double rate, double left, double right,
                const std::string& what);
// The largest departure of one channel of interleaved stereo from the sine recurrence
// x[n+1] = 2cos(w) x[n] - x[n-1]: tiny for a continuous tone of `hz`, the tone's own size where
// samples are missing or repeated.
double largestBreak(const std::vector<float>& samples, int channel, double hz, double rate);
// Fails unless, within a few seconds, the graph holds no node of ours and no link into one.
void expectGraphClean();
// The ids of the links into our capture node ("zavro-live-tap"), from pw-dump.
std::vector<std::int64_t> linksIntoCapture();
// The id of our capture node; -1 when there is none.
std::int64_t captureNode();
// Makes `name` the default sink and waits until the session manager has.
void setDefaultSink(const std::string& name);

// The fixture of every test on the stack: skipped without one, and the default sink set back to
// the 48 kHz one after each.
class LinuxDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (stackDir() == nullptr) GTEST_SKIP() << "no desktop stack (ZAVRO_LIVETAP_STACK)";
  }
  void TearDown() override {
    if (stackDir() != nullptr) setDefaultSink("zavro_test_48k");
  }
};

}  // namespace zavro::livetap::testing
