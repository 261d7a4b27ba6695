#include "plugin/link/LinkConn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "plugin/link/WakeSignal.h"

namespace zavro {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE covers it
#endif

constexpr std::chrono::seconds kSendTimeout{2};

class SocketConn final : public LinkConn {
 public:
  SocketConn(int fd, platform::WakeSignal* wake) : fd_(fd), wake_(wake) {}
  ~SocketConn() override { close(fd_); }
  SocketConn(const SocketConn&) = delete;
  SocketConn& operator=(const SocketConn&) = delete;

  int Wait(int ms) override {
    // poll skips a negative descriptor: without a wake signal this is a wait on the socket alone.
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_ ? wake_->Fd() : -1, POLLIN, 0}};
    const int r = poll(p, 2, ms);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p[1].revents & POLLIN) wake_->Drain();
    if (p[0].revents & POLLIN) return 1;  // even with a hang-up: the peer's last bytes come first
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    return 0;
  }

  ssize_t Read(void* buffer, size_t capacity) override { return recv(fd_, buffer, capacity, 0); }

  bool WriteAll(const void* data, size_t n) override {
    const auto* p = static_cast<const char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + kSendTimeout;
    while (n > 0) {
      const ssize_t sent = send(fd_, p, n, kSendFlags);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return false;  // includes EAGAIN from the send time-out
      }
      p += sent;
      n -= static_cast<size_t>(sent);
      // When the time-out strikes after part of the buffer went out, send reports the part and
      // the next call would wait a whole time-out again: one write must not take longer than one
      // time-out in all.
      if (n > 0 && std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
  }

 private:
  int fd_;
  platform::WakeSignal* wake_;  // the client's; outlives the connection
};

static_assert(kMaxSocketPath < sizeof(sockaddr_un::sun_path), "the path and its zero must fit the address");

}  // namespace

int OpenLink(const std::string& folder, std::unique_ptr<LinkConn>& conn, std::string& reason,
             platform::WakeSignal* wake) {
  const std::string path = folder + "/bridge.sock";
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return kLinkNoApp;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
    reason = "ZAVRO's link socket isn't yours.";
    return kLinkRefused;
  }
  if (path.size() > kMaxSocketPath) {
    reason = "ZAVRO's link path is too long.";
    return kLinkRefused;
  }
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return kLinkNoApp;
  // Best effort, each: the link works without them, only less politely.
  (void)fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
  const int one = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  const timeval sendTimeout{kSendTimeout.count(), 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);

  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return kLinkNoApp;
  }
  conn = std::make_unique<SocketConn>(fd, wake);
  return kLinkConnected;
}

}  // namespace zavro
