#include "live-tap/testing/LiveTapProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

extern char** environ;

namespace zavro::livetap::testing {
namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace

LiveTapProcess::LiveTapProcess(const std::string& binary, Options options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "ZAVRO_LIVE_TAP_SYSTEM=", 22) != 0) env.emplace_back(*e);
  }
  for (const std::string& change : options.env) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  if (!options.system.empty()) {
    std::ofstream(dir_.File("system.json")) << options.system;
    env.push_back("ZAVRO_LIVE_TAP_SYSTEM=" + dir_.File("system.json"));
  }
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  int in[2], out[2] = {-1, -1}, err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  const bool outputToPipe = options.stdoutFile.empty();
  if (outputToPipe && pipe2(out, O_CLOEXEC) != 0) return;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (outputToPipe) {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(), O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The program must start with default signal dispositions whatever the test runner set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes,
                                  pointers(argv).data(), pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(err[1]);
  if (outputToPipe) ::close(out[1]);
  input_ = in[1];
  errorFd_ = err[0];
  outputFd_ = out[0];
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  pid_ = pid;
  if (outputToPipe && options.outputClosed) {
    ::close(outputFd_);
    outputFd_ = -1;
    outEnded_ = true;
  } else if (outputToPipe && !options.holdOutput) {
    releaseOutput();
  } else {
    outEnded_ = true;
  }
  errReader_ = std::thread([this] { drain(errorFd_, err_); });
}

LiveTapProcess::~LiveTapProcess() {
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    (void)wait(5s);
  }
  if (input_ >= 0) ::close(input_);
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  if (outputFd_ >= 0) ::close(outputFd_);
  if (errorFd_ >= 0) ::close(errorFd_);
}

void LiveTapProcess::drain(int fd, std::string& into) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard guard(mutex_);
    if (n <= 0) {
      (&into == &out_ ? outEnded_ : errEnded_) = true;
      changed_.notify_all();
      return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
}

std::vector<std::string> LiveTapProcess::lines(int fd) const {
  std::lock_guard guard(mutex_);
  return splitLines(fd == 1 ? out_ : err_);
}

std::vector<Json> LiveTapProcess::events(int fd) const {
  std::vector<Json> result;
  for (const std::string& line : lines(fd)) {
    Json event = ParseJson(line);
    if (event.is_object()) result.push_back(std::move(event));
  }
  return result;
}

std::vector<std::string> LiveTapProcess::eventNames(int fd) const {
  std::vector<std::string> names;
  for (const Json& event : events(fd)) names.push_back(StringField(event, "event"));
  return names;
}

std::optional<Json> LiveTapProcess::waitForEvent(int fd, std::string_view name,
                                                 std::chrono::milliseconds timeout,
                                                 int count) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    int seen = 0;
    for (const std::string& line : splitLines(fd == 1 ? out_ : err_)) {
      Json event = ParseJson(line);
      if (StringField(event, "event") == name && ++seen == count) return event;
    }
    if (fd == 1 ? outEnded_ : errEnded_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
  }
}

std::string LiveTapProcess::output() const {
  std::lock_guard guard(mutex_);
  return out_;
}

bool LiveTapProcess::waitForOutput(std::size_t bytes, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return out_.size() >= bytes || outEnded_; }) &&
         out_.size() >= bytes;
}

void LiveTapProcess::releaseOutput() {
  if (outputFd_ >= 0 && !outReader_.joinable()) {
    outReader_ = std::thread([this] { drain(outputFd_, out_); });
  }
}

void LiveTapProcess::send(std::string_view text) {
  while (!text.empty() && input_ >= 0) {
    const ssize_t n = ::write(input_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void LiveTapProcess::closeInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void LiveTapProcess::signal(int sig) {
  if (pid_ > 0 && !exit_) ::kill(pid_, sig);
}

int LiveTapProcess::wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  if (exit_) return *exit_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      exit_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Everything the program wrote is in the pipes now: read it all before answering.
  if (outReader_.joinable()) outReader_.join();
  expectNoSanitizerReport();
  return *exit_;
}

void LiveTapProcess::expectNoSanitizerReport() {
  // The program ends most sessions with _Exit, which skips the sanitizers' own exit codes: their
  // reports on standard error are the only sign of a fault they found.
  if (errReader_.joinable()) errReader_.join();
  std::lock_guard guard(mutex_);
  for (const char* marker : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer",
                             "runtime error:"}) {
    if (err_.find(marker) != std::string::npos) {
      ADD_FAILURE() << "the program reported a fault:\n" << err_;
      return;
    }
  }
}

std::vector<float> samplesOf(std::string_view bytes) {
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace zavro::livetap::testing
