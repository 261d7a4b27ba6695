#include "plugin/platform/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plugin/platform/SystemSocket.h"
#include "plugin/platform/WakeSignal.h"

namespace zavro::platform {

static_assert(kMaxLocalSocketPath < sizeof(sockaddr_un::sun_path), "the path and its zero must fit the address");

SocketEntry LookAtSocket(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return SocketEntry::Missing;
  return S_ISSOCK(st.st_mode) && st.st_uid == getuid() ? SocketEntry::Ours : SocketEntry::NotOurs;
}

std::unique_ptr<LocalSocket> LocalSocket::Connect(const std::string& path, std::chrono::seconds sendTimeout) {
  if (path.size() > kMaxLocalSocketPath) return nullptr;
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return nullptr;
  // Best effort, each: the link works without them, only less politely.
  (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
  system::PrepareSocket(fd);
  const timeval timeout{static_cast<time_t>(sendTimeout.count()), 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<LocalSocket>(new LocalSocket(fd));
}

LocalSocket::~LocalSocket() { close(fd_); }

int LocalSocket::Wait(int ms, WakeSignal* wake) {
  // poll skips a negative descriptor: without a wake signal this is a wait on the socket alone.
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
  const int r = poll(p, 2, ms);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p[1].revents & POLLIN) wake->Drain();
  if (p[0].revents & POLLIN) return 1;  // even with a hang-up: the peer's last bytes come first
  if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
  return 0;
}

ssize_t LocalSocket::Read(void* buffer, std::size_t capacity) { return recv(fd_, buffer, capacity, 0); }

ssize_t LocalSocket::Send(const void* data, std::size_t n) {
  const int flags = system::SendFlags();
  while (true) {
    const ssize_t sent = send(fd_, data, n, flags);
    if (sent >= 0 || errno != EINTR) return sent < 0 ? -1 : sent;
  }
}

}  // namespace zavro::platform
