#include "live-tap/testing/LiveTapProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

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

}  // namespace

LiveTapProcess::LiveTapProcess(const std::string& binary, Options options)
    : StreamPipes(options) {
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
  if (!ok()) return;

  const Streams streams = far();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, streams.in, 0);
  posix_spawn_file_actions_adddup2(&actions, streams.out, 1);
  posix_spawn_file_actions_adddup2(&actions, streams.err, 2);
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
  closeFar();
  if (spawned == 0) pid_ = pid;
}

LiveTapProcess::~LiveTapProcess() {
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    (void)wait(5s);
  }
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
  releaseOutput();
  finish();
  // The program ends most sessions with _Exit, which skips the sanitizers' own exit codes: their
  // reports on standard error are the only sign of a fault they found.
  if (hasSanitizerReport(errorText())) ADD_FAILURE() << "the program reported a fault:\n" << errorText();
  return *exit_;
}

}  // namespace zavro::livetap::testing
