#include "plugin/framework/linux/HelperProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace zavro::framework::linux_editor {

std::vector<std::string> HelperEnvironment(const char* const* environ) {
  static constexpr std::string_view kKept[] = {"DISPLAY=", "XAUTHORITY=", "HOME=", "USER=", "LOGNAME=", "PATH=",
                                               "LANG=", "LANGUAGE=", "LC_", "XDG_RUNTIME_DIR=", "TMPDIR=",
                                               "DBUS_SESSION_BUS_ADDRESS=", "ZAVRO_"};
  std::vector<std::string> env;
  for (const char* const* e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    for (std::string_view keep : kKept) {
      if (entry.substr(0, keep.size()) == keep) {
        env.emplace_back(entry);
        break;
      }
    }
  }
  // Software rendering without compositing: no GPU is asked for, and it saves memory.
  env.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
  env.emplace_back("NO_AT_BRIDGE=1");
  env.emplace_back("GDK_BACKEND=x11");
  return env;
}

std::vector<std::string> HelperArguments(const std::string& program, uint64_t window, EditorSize size, double scale,
                                         bool sandbox) {
  // Written as the shortest text that reads back exactly, with a point whatever the host's locale.
  char scaleText[32];
  const auto written = std::to_chars(scaleText, scaleText + sizeof scaleText, scale);
  std::vector<std::string> args = {program,   "--fd",   "3",  "--window", std::to_string(window), "--width",
                                   std::to_string(size.width), "--height", std::to_string(size.height), "--scale",
                                   std::string(scaleText, written.ptr)};
  if (!sandbox) args.emplace_back("--no-sandbox");
  return args;
}

HelperProcess::~HelperProcess() { Stop(0); }

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), fd_(std::exchange(other.fd_, -1)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    Stop(0);
    pid_ = std::exchange(other.pid_, -1);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool HelperProcess::Start(const std::string& program, uint64_t window, EditorSize size, double scale, bool sandbox,
                          std::string& error) {
  Stop(0);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    error = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  const std::vector<std::string> args = HelperArguments(program, window, size, scale, sandbox);
  const std::vector<std::string> env = HelperEnvironment(environ);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // fd 3 is the helper's end without close-on-exec (dup2 drops the flag; the same number would
  // keep it, so that case goes through another number first). Every other descriptor of the host
  // stays behind.
  int child = fds[1];
  if (child == 3) {
    child = fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
  }
  posix_spawn_file_actions_adddup2(&actions, child, 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = child < 0 ? errno : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (child >= 0 && child != fds[1]) close(child);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  pid_ = pid;
  fd_ = fds[0];
  return true;
}

long HelperProcess::TryWrite(const char* bytes, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = send(fd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

long HelperProcess::TryRead(char* buffer, size_t size) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t n = recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
  }
}

bool HelperProcess::Exited(int* status) {
  if (pid_ <= 0) return true;
  int s = 0;
  const pid_t r = waitpid(pid_, &s, WNOHANG);
  if (r == 0) return false;
  // r < 0: not our child any more (someone else reaped it); either way it is gone.
  if (status) *status = r == pid_ ? s : 0;
  pid_ = -1;
  return true;
}

void HelperProcess::CloseSocket() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void HelperProcess::Stop(int graceMs) {
  CloseSocket();
  if (pid_ <= 0) return;
  for (int waited = 0; waited < graceMs; waited += 5) {
    if (Exited()) return;
    const timespec five{0, 5'000'000};
    nanosleep(&five, nullptr);
  }
  if (Exited()) return;
  kill(pid_, SIGKILL);
  int s = 0;
  while (waitpid(pid_, &s, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace zavro::framework::linux_editor
