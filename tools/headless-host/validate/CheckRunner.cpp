#include "tools/headless-host/validate/CheckRunner.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace zavro::host {
namespace {

constexpr size_t kProblemsShown = 3;

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

std::string Seconds(double s) {
  std::ostringstream text;
  text.precision(3);
  text << s;
  return text.str();
}

}  // namespace

bool Findings::Expect(bool ok, const std::string& problem) {
  if (!ok) problems_.push_back(problem);
  return ok;
}

Verdict Findings::ToVerdict(std::string passNote) const {
  if (problems_.empty()) return Verdict::Passed(std::move(passNote));
  std::string reason;
  for (size_t i = 0; i < problems_.size() && i < kProblemsShown; ++i) reason += (i ? "; " : "") + problems_[i];
  if (problems_.size() > kProblemsShown) {
    reason += "; and " + std::to_string(problems_.size() - kProblemsShown) + " more";
  }
  return Verdict::Failed(reason);
}

CheckRunner::CheckRunner(std::ostream& out, double deadlineScale)
    : out_(out), scale_(deadlineScale > 0 ? deadlineScale : 1), watchdog_([this] { Watch(); }) {}

CheckRunner::~CheckRunner() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  watchdog_.join();
}

Verdict CheckRunner::Run(const std::string& name, double seconds, const std::function<Verdict()>& body) {
  {
    std::lock_guard lock(mutex_);
    current_ = name;
    ++runs_;
    seconds_ = seconds * scale_;
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds_));
  }
  changed_.notify_all();
  const Verdict verdict = body();
  std::lock_guard lock(mutex_);
  current_.clear();
  Print(name, verdict);
  return verdict;
}

void CheckRunner::Record(const std::string& name, const Verdict& verdict) {
  std::lock_guard lock(mutex_);
  Print(name, verdict);
}

void CheckRunner::Print(const std::string& name, const Verdict& verdict) {
  switch (verdict.outcome) {
    case Verdict::Outcome::Pass:
      out_ << "PASS " << name << (verdict.text.empty() ? "" : " (" + verdict.text + ")") << "\n";
      break;
    case Verdict::Outcome::Fail:
      out_ << "FAIL " << name << ": " << verdict.text << "\n";
      failed_.push_back(name);
      break;
    case Verdict::Outcome::Skipped:
      out_ << "SKIPPED " << name << ": " << verdict.text << "\n";
      break;
  }
  out_.flush();
}

int CheckRunner::Finish() {
  std::lock_guard lock(mutex_);
  if (failed_.empty()) {
    out_ << "validate: all checks passed\n";
  } else {
    out_ << "validate: FAILED: " << Joined(failed_) << "\n";
  }
  out_.flush();
  return failed_.empty() ? 0 : 1;
}

void CheckRunner::Watch() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (current_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const std::string name = current_;
    const uint64_t run = runs_;
    if (changed_.wait_until(lock, deadline_, [&] { return quit_ || runs_ != run || current_.empty(); })) continue;
    // Still the same check, past its deadline: it cannot be stopped, so the run ends here.
    Print(name, Verdict::Failed("no answer within its deadline of " + Seconds(seconds_) +
                                " s (the plug-in may be stuck; the remaining checks did not run)"));
    out_ << "validate: FAILED: " << Joined(failed_) << "\n";
    out_.flush();
    std::fflush(nullptr);
    _exit(1);
  }
}

}  // namespace zavro::host
