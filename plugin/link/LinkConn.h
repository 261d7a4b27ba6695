#pragma once
// One connection to the desktop app: a byte stream the session waits on, reads and writes.
//
// OpenLink connects to "<folder>/bridge.sock" after checking that it is a socket of the current
// user. The socket gets a 2-second send time-out, so an app that stops reading makes WriteAll fail
// instead of blocking the link thread for ever, and writing to an app that has gone raises no
// signal.
//
// Given the client's wake signal, Wait also returns (with 0, after draining the signal) as soon as
// another thread signals it, so the session can sleep until it has something to do.
//
// Used by the link thread only; the session owns the connection for exactly one session.

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

#include "plugin/platform/LocalSocket.h"

namespace zavro {

namespace platform {
class WakeSignal;
}

class LinkConn {
 public:
  virtual ~LinkConn() = default;
  // Waits up to `ms` milliseconds: 1 = data or the peer's end of stream can be read, 0 = nothing
  // yet (the time is up, or the wake signal fired), -1 = the connection is broken.
  virtual int Wait(int ms) = 0;
  // One read of up to `capacity` bytes: > 0 bytes read, 0 the peer closed, < 0 an error.
  virtual ssize_t Read(void* buffer, size_t capacity) = 0;
  // Writes every byte, or returns false (error, peer gone, or the send time-out).
  [[nodiscard]] virtual bool WriteAll(const void* data, size_t n) = 0;
};

// The longest socket path we connect to: the 104-byte address field of the platforms we ship on,
// less the terminating zero.
inline constexpr size_t kMaxSocketPath = platform::kMaxLocalSocketPath;

// Connection set-up results.
inline constexpr int kLinkConnected = 0;  // `conn` holds the new connection (any previous one is destroyed)
inline constexpr int kLinkNoApp = 1;      // nothing to connect to now; no reason
inline constexpr int kLinkRefused = 2;    // refused; `reason` holds the detail for the user

// `wake`, when given, must outlive the connection; Wait polls it beside the socket.
int OpenLink(const std::string& folder, std::unique_ptr<LinkConn>& conn, std::string& reason,
             platform::WakeSignal* wake = nullptr);

}  // namespace zavro
