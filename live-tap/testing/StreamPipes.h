#pragma once
// The three standard streams of a program or session under test, as pipes: the test writes the
// input, two threads of this object's read what the outputs carry as it comes, and the test reads
// the event lines and the bytes, or waits for them.
//
// The far ends (`far`) are the program's: a child gets copies of them (and the test then closes
// them here), a session inside the test uses them directly (and they are closed once it is gone).
//
// Threads: one test thread drives it; the reader threads append under its mutex.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Json.h"
#include "live-tap/zavro_live_tap/Streams.h"

namespace zavro::livetap::testing {

using namespace std::chrono_literals;

inline constexpr int kOut = 1;
inline constexpr int kErr = 2;

struct PipeOptions {
  std::string stdoutFile;     // standard output goes there instead of a pipe (e.g. /dev/full)
  bool outputClosed = false;  // standard output is a pipe whose reader has gone
  bool holdOutput = false;    // nobody reads standard output until `releaseOutput`
};

class StreamPipes {
 public:
  using Options = PipeOptions;

  explicit StreamPipes(const Options& options = {});
  // Closes what is still open and joins the readers.
  ~StreamPipes();
  StreamPipes(const StreamPipes&) = delete;
  StreamPipes& operator=(const StreamPipes&) = delete;

  bool ok() const { return ok_; }
  // The program's ends: input to read, outputs to write (with `process` false: a session in the
  // test process).
  Streams far() const { return {farIn_, farOut_, farErr_, false}; }
  // Closes the far ends here: once a child has its copies, or once a session is gone. The readers
  // then end with the outputs.
  void closeFar();
  // Waits until both outputs have ended (every writer closed its end) and everything was read.
  void finish();

  // Every complete line so far on standard output (`fd` 1) or standard error (2).
  std::vector<std::string> lines(int fd) const;
  // The event lines so far on that stream, parsed (lines that are not JSON objects are skipped).
  std::vector<Json> events(int fd) const;
  // The names of the events so far on that stream, in order.
  std::vector<std::string> eventNames(int fd) const;
  // Waits until the stream has carried `count` events named `name`; the last of them, or nothing
  // when the time ran out or the stream ended first.
  std::optional<Json> waitForEvent(int fd, std::string_view name, std::chrono::milliseconds timeout,
                                   int count = 1) const;
  // Waits until the stream has carried `count` complete lines.
  bool waitForLines(int fd, std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until the stream has carried `count` lines for which `matches` holds; the last of them,
  // or nothing when the time ran out or the stream ended first. `matches` runs under the lock.
  std::optional<std::string> waitForLine(int fd, const std::function<bool(const std::string&)>& matches,
                                         std::chrono::milliseconds timeout, int count = 1) const;

  // Standard output's bytes so far (when it is a pipe).
  std::string output() const;
  // Everything so far on standard error.
  std::string errorText() const;
  // Waits until standard output has carried at least `bytes` bytes.
  bool waitForOutput(std::size_t bytes, std::chrono::milliseconds timeout) const;
  // Starts reading standard output when it was held.
  void releaseOutput();

  void send(std::string_view text);
  void closeInput();

 private:
  void drain(int fd, std::string& into, bool& ended);

  bool ok_ = false;
  int input_ = -1;  // ours: the test writes here
  int outputFd_ = -1;
  int errorFd_ = -1;
  int farIn_ = -1, farOut_ = -1, farErr_ = -1;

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

// Whether `text` (a program's standard error) holds a sanitizer's report.
bool hasSanitizerReport(const std::string& text);

}  // namespace zavro::livetap::testing
