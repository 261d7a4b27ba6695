#include "plugin/link/LinkConn.h"

#include <chrono>

#include "plugin/platform/LocalSocket.h"

namespace zavro {
namespace {

constexpr std::chrono::seconds kSendTimeout{2};

class SocketConn final : public LinkConn {
 public:
  SocketConn(std::unique_ptr<platform::LocalSocket> socket, platform::WakeSignal* wake)
      : socket_(std::move(socket)), wake_(wake) {}

  int Wait(int ms) override { return socket_->Wait(ms, wake_); }

  ssize_t Read(void* buffer, size_t capacity) override { return socket_->Read(buffer, capacity); }

  bool WriteAll(const void* data, size_t n) override {
    const auto* p = static_cast<const char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + kSendTimeout;
    while (n > 0) {
      const ssize_t sent = socket_->Send(p, n);
      if (sent < 0) return false;  // includes the send time-out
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
  const std::unique_ptr<platform::LocalSocket> socket_;
  platform::WakeSignal* wake_;  // the client's; outlives the connection
};

}  // namespace

int OpenLink(const std::string& folder, std::unique_ptr<LinkConn>& conn, std::string& reason,
             platform::WakeSignal* wake) {
  const std::string path = folder + "/bridge.sock";
  switch (platform::LookAtSocket(path)) {
    case platform::SocketEntry::Missing:
      return kLinkNoApp;
    case platform::SocketEntry::NotOurs:
      reason = "ZAVRO's link socket isn't yours.";
      return kLinkRefused;
    case platform::SocketEntry::Ours:
      break;
  }
  if (path.size() > kMaxSocketPath) {
    reason = "ZAVRO's link path is too long.";
    return kLinkRefused;
  }
  std::unique_ptr<platform::LocalSocket> socket = platform::LocalSocket::Connect(path, kSendTimeout);
  if (!socket) return kLinkNoApp;
  conn = std::make_unique<SocketConn>(std::move(socket), wake);
  return kLinkConnected;
}

}  // namespace zavro
