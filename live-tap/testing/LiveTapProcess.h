#pragma once
// Runs a real zavro-live-tap program from the outside, the way the desktop app does: a command
// line, a simulated-system description for the test variant, pipes on all three standard streams
// (StreamPipes.h). Tests read the event lines as they come, write control lines, close streams,
// send signals and collect the exit.
//
// Threads: one test thread drives it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/testing/TempDir.h"
#include "live-tap/testing/StreamPipes.h"

namespace zavro::livetap::testing {

class LiveTapProcess : public StreamPipes {
 public:
  struct Options : PipeOptions {
    std::vector<std::string> args;
    std::string system;  // the description's JSON text (ZAVRO_LIVE_TAP_SYSTEM); empty: none
    // Changes to the inherited environment: "NAME=value" sets a variable, "NAME" removes it.
    std::vector<std::string> env;

    static Options run(std::vector<std::string> args, std::string system) {
      Options o;
      o.args = std::move(args);
      o.system = std::move(system);
      return o;
    }
    static Options writingTo(std::string file) {
      Options o;
      o.stdoutFile = std::move(file);
      return o;
    }
    static Options withOutputClosed() {
      Options o;
      o.outputClosed = true;
      return o;
    }
  };

  LiveTapProcess(const std::string& binary, Options options);
  ~LiveTapProcess();  // kills a program still running
  LiveTapProcess(const LiveTapProcess&) = delete;
  LiveTapProcess& operator=(const LiveTapProcess&) = delete;

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  const zavro::testing::TempDir& dir() const { return dir_; }

  void signal(int sig);

  // The exit code, or 128 + the signal that ended it; -1 when it did not end in time (it is then
  // killed). Everything it wrote has been read by then. A sanitizer report on standard error
  // fails the test.
  int wait(std::chrono::milliseconds timeout = 20s);

 private:
  zavro::testing::TempDir dir_{"livetap"};
  int pid_ = -1;
  std::optional<int> exit_;
};

}  // namespace zavro::livetap::testing
