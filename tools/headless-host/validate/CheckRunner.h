#pragma once
// How the validator's checks run and report. A check is a named body with a deadline; it answers
// PASS, FAIL with the reason, or SKIPPED with why, and the runner prints one line for it when it
// ends:
//   PASS factory.info
//   PASS realtime.no-system-call (interposed functions only: ...)
//   FAIL buses.arrangements: setBusArrangements(5.1 -> 5.1) answered kResultTrue, but ...
//   SKIPPED editor.attach: no X server (DISPLAY is not set)
// and Finish ends the run with one of
//   validate: all checks passed
//   validate: FAILED: buses.arrangements, state.round-trip
// A body still running when its deadline passes cannot be stopped (it may be stuck inside the
// plug-in): a watchdog thread prints its FAIL line, the summary line, and ends the process with
// status 1.
//
// Threads: Run and Finish on the main thread; the watchdog only prints and exits.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zavro::host {

struct Verdict {
  enum class Outcome { Pass, Fail, Skipped };
  Outcome outcome = Outcome::Pass;
  std::string text;  // FAIL: the reason; SKIPPED: why; PASS: an optional note

  static Verdict Passed(std::string note = {}) { return {Outcome::Pass, std::move(note)}; }
  static Verdict Failed(std::string reason) { return {Outcome::Fail, std::move(reason)}; }
  static Verdict Skipped(std::string why) { return {Outcome::Skipped, std::move(why)}; }
};

// What a check found wrong, in the order found; its verdict names the first few.
class Findings {
 public:
  // Adds `problem` when `ok` is false; returns `ok`.
  bool Expect(bool ok, const std::string& problem);
  void Add(const std::string& problem) { problems_.push_back(problem); }
  bool Empty() const { return problems_.empty(); }
  Verdict ToVerdict(std::string passNote = {}) const;

 private:
  std::vector<std::string> problems_;
};

class CheckRunner {
 public:
  // Every deadline is multiplied by `deadlineScale` (slower builds, or tests of the deadline itself).
  CheckRunner(std::ostream& out, double deadlineScale);
  ~CheckRunner();
  CheckRunner(const CheckRunner&) = delete;
  CheckRunner& operator=(const CheckRunner&) = delete;

  // Runs `body` with a deadline of `seconds` and prints its line.
  Verdict Run(const std::string& name, double seconds, const std::function<Verdict()>& body);
  // Prints a line for a check that did not run its body (skipped, or failed before it could).
  void Record(const std::string& name, const Verdict& verdict);
  // Prints the summary line; the process's exit status: 0 when nothing failed, otherwise 1.
  int Finish();

 private:
  void Print(const std::string& name, const Verdict& verdict);  // with mutex_ held
  void Watch();

  std::ostream& out_;
  const double scale_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string current_;  // the running check, empty between checks
  uint64_t runs_ = 0;    // checks started
  std::chrono::steady_clock::time_point deadline_;
  double seconds_ = 0;
  std::vector<std::string> failed_;
  bool quit_ = false;
  std::thread watchdog_;
};

}  // namespace zavro::host
