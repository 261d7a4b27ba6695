#include "common/testing/Xvfb.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern char** environ;

namespace zavro::testing {

Xvfb::~Xvfb() { Stop(); }

bool Xvfb::Start(std::string& error, int width, int height) {
  Stop();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: the server would otherwise reset, refusing connections for a moment, whenever its
  // last client leaves (between two tests).
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", screen};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    error = std::string("cannot start Xvfb: ") + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  pollfd p{pipeFds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
    char c[16];
    const ssize_t n = read(pipeFds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  const size_t nl = number.find('\n');
  if (nl == std::string::npos || nl == 0) {
    error = "Xvfb did not report a display";
    Stop();
    return false;
  }
  // Formatted rather than built with std::string operations, about which GCC 12 warns falsely
  // here (-Wrestrict).
  char display[32];
  std::snprintf(display, sizeof display, ":%.*s", static_cast<int>(nl), number.c_str());
  display_ = display;
  return true;
}

void Xvfb::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  display_.clear();
}

bool EnsureDisplay(std::string& error) {
  static Xvfb* server = nullptr;
  static std::string failure;
  const char* use = std::getenv("ZAVRO_USE_DISPLAY");
  if (use && std::strcmp(use, "1") == 0 && std::getenv("DISPLAY")) return true;
  if (server) return true;
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  auto s = std::make_unique<Xvfb>();
  if (!s->Start(failure)) {
    error = failure;
    return false;
  }
  setenv("DISPLAY", s->Display().c_str(), 1);
  server = s.release();
  std::atexit([] {
    delete server;
    server = nullptr;
  });
  return true;
}

}  // namespace zavro::testing
