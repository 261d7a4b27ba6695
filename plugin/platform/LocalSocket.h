#pragma once
// The link's socket: a connected Unix-domain stream socket to a path, and the look at that path
// before connecting.
//
// The connection is close-on-exec, has a send time-out (so that a peer that stops reading makes a
// send fail instead of blocking for ever), and writing to a peer that has gone raises no signal
// (on Linux each send says so, MSG_NOSIGNAL; on macOS the socket does, SO_NOSIGPIPE: linux/ and
// mac/ hold the difference). Sockets are the same on both otherwise.
//
// One thread uses a socket at a time (the link thread); `LookAtSocket` from any thread.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace zavro::platform {

class WakeSignal;

// The longest socket path that fits the address field of every system we ship on (104 bytes on
// macOS, with its terminating zero).
inline constexpr std::size_t kMaxLocalSocketPath = 103;

// What is at a socket path, by lstat (a final symbolic link is not followed).
enum class SocketEntry { Missing, NotOurs, Ours };  // NotOurs: not a socket, or another user's
SocketEntry LookAtSocket(const std::string& path);

class LocalSocket {
 public:
  // Connects to `path` (at most kMaxLocalSocketPath bytes); null when nothing accepts there.
  static std::unique_ptr<LocalSocket> Connect(const std::string& path, std::chrono::seconds sendTimeout);
  ~LocalSocket();
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;

  // Waits up to `ms` milliseconds for the socket and, when given, the wake signal: 1 = data or the
  // peer's end of stream can be read, 0 = nothing yet (the time is up, a signal interrupted, or the
  // wake signal fired, which is then drained), -1 = the connection is broken.
  int Wait(int ms, WakeSignal* wake);
  // One read of up to `capacity` bytes: > 0 bytes read, 0 the peer closed, < 0 an error.
  ssize_t Read(void* buffer, std::size_t capacity);
  // One send of up to `n` bytes (again after an interruption): the bytes sent, or -1 when the
  // socket failed (an error, the peer gone, or the send time-out).
  ssize_t Send(const void* data, std::size_t n);

 private:
  explicit LocalSocket(int fd) : fd_(fd) {}
  const int fd_;
};

}  // namespace zavro::platform
