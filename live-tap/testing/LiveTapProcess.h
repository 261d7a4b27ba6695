#pragma once
// Runs the real zavro-live-tap from the outside, the way the desktop app does: a command line, a
// simulated-system description, pipes on all three standard streams. Tests read the event lines
// as they come, write control lines, close streams, send signals and collect the exit.
//
// Threads: one test thread drives it; two reader threads of its own drain standard output and
// standard error as the program writes them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Json.h"
#include "common/testing/TempDir.h"

namespace zavro::livetap::testing {

using namespace std::chrono_literals;

class LiveTapProcess {
 public:
  struct Options {
    std::vector<std::string> args;
    std::string system;        // the description's JSON text; empty: this machine
    std::string stdoutFile;    // write standard output there instead of a pipe (e.g. /dev/full)
    bool outputClosed = false; // standard output is a pipe whose reader has gone
    bool holdOutput = false;   // nobody reads standard output until `releaseOutput`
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

  // Every complete line so far on standard output (`fd` 1) or standard error (2).
  std::vector<std::string> lines(int fd) const;
  // The event lines so far on that stream, parsed (lines that are not JSON objects are skipped).
  std::vector<Json> events(int fd) const;
  // Waits until the stream has carried `count` events named `name`; the last of them, or nothing
  // when the time ran out or the stream ended first.
  std::optional<Json> waitForEvent(int fd, std::string_view name, std::chrono::milliseconds timeout,
                                   int count = 1) const;
  // The names of the events so far on that stream, in order.
  std::vector<std::string> eventNames(int fd) const;

  // Standard output's bytes so far (when it is a pipe).
  std::string output() const;
  // Waits until standard output has carried at least `bytes` bytes.
  bool waitForOutput(std::size_t bytes, std::chrono::milliseconds timeout) const;

  // Starts reading standard output when it was held.
  void releaseOutput();

  void send(std::string_view text);
  void closeInput();
  void signal(int sig);

  // The exit code, or 128 + the signal that ended it; -1 when it did not end in time (it is then
  // killed). A sanitizer report on standard error fails the test.
  int wait(std::chrono::milliseconds timeout = 20s);

 private:
  void drain(int fd, std::string& into);
  void expectNoSanitizerReport();

  zavro::testing::TempDir dir_{"livetap"};
  int pid_ = -1;
  int input_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  std::optional<int> exit_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::string out_;
  std::string err_;
  bool outEnded_ = false;
  bool errEnded_ = false;
  std::thread outReader_;
  std::thread errReader_;
};

// Little-endian float samples from raw bytes (whole samples only).
std::vector<float> samplesOf(std::string_view bytes);

}  // namespace zavro::livetap::testing
