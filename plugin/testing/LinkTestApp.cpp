#include "plugin/testing/LinkTestApp.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "common/RandomHex.h"
#include "plugin/link/Proof.h"

namespace zavro::testing {
namespace {

int MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) std::abort();
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
  ::fchmod(fd, mode);
  ::close(fd);
}

TempBridge::TempBridge() {
  if (dir_.Path().empty()) std::abort();
  key_ = RandomHex32();
  WriteToken(key_ + "\n");
}

void TempBridge::WriteToken(const std::string& content, mode_t mode) const { WriteFile(Path("token"), content, mode); }

AppPeer::~AppPeer() { ::close(fd_); }

void AppPeer::SendBytes(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;  // the plug-in went away; the test sees it elsewhere
    p += k;
    n -= static_cast<size_t>(k);
  }
}

void AppPeer::SendFrame(uint8_t type, const std::string& payload) {
  ByteBuffer b;
  AppendFrame(b, type, payload.data(), payload.size());
  SendBytes(b.data(), b.size());
}

bool AppPeer::NextFrame(Frame& f, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pending_.empty()) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    if (!decoder_.Push(buf, static_cast<size_t>(n), pending_)) return false;
  }
  f = std::move(pending_.front());
  pending_.erase(pending_.begin());
  return true;
}

bool AppPeer::NextJson(Json& j, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Frame f;
  while (NextFrame(f, MsLeft(deadline))) {
    if (f.type == kFrameJson) {
      j = ParseJson(f.payload);
      return true;
    }
    audio.push_back(std::move(f));
  }
  return false;
}

bool AppPeer::WaitClosed(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

Json AppPeer::Handshake(const std::string& key, const Json& welcome) {
  const std::string nonce = RandomHex32();
  SendJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", nonce}});
  Json hello;
  if (!NextJson(hello, 5000) || StringField(hello, "t") != "hello") return Json();
  const std::string clientNonce = StringField(hello, "clientNonce");
  if (StringField(hello, "proof") != ClientProof(key, nonce, clientNonce, StringField(hello, "instanceId"))) {
    return Json();
  }
  Json w = welcome;
  w["t"] = "welcome";
  w["serverProof"] = ServerProof(key, nonce, clientNonce);
  SendJson(w);
  return hello;
}

FakeApp::FakeApp(const std::string& folder) {
  const std::string path = folder + "/bridge.sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) std::abort();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) {
    std::abort();
  }
}

FakeApp::~FakeApp() { ::close(fd_); }

std::unique_ptr<AppPeer> FakeApp::Accept(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return nullptr;
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? nullptr : std::make_unique<AppPeer>(fd);
}

int ScriptConn::Wait(int) {
  if (!input.empty()) return 1;
  return onIdle ? onIdle() : -1;
}

ssize_t ScriptConn::Read(void* buffer, size_t capacity) {
  if (input.empty()) return 0;
  ByteBuffer& chunk = input.front();
  const size_t n = std::min(capacity, chunk.size());
  std::memcpy(buffer, chunk.data(), n);
  chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  if (chunk.empty()) input.pop_front();
  return static_cast<ssize_t>(n);
}

bool ScriptConn::WriteAll(const void* data, size_t n) {
  if (failWrites) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  writes.emplace_back(p, p + n);
  if (onWrite) onWrite(writes.back());
  return true;
}

void ScriptConn::QueueText(const std::string& text) {
  ByteBuffer b;
  AppendJsonFrame(b, text);
  input.push_back(std::move(b));
}

std::vector<Frame> ScriptConn::Written() const {
  FrameDecoder d;
  std::vector<Frame> frames;
  for (const ByteBuffer& w : writes) (void)d.Push(w.data(), w.size(), frames);
  return frames;
}

void AnswerHello(ScriptConn& conn, const std::string& key, const std::string& nonce, Json welcome) {
  conn.onWrite = [&conn, key, nonce, welcome](const ByteBuffer& w) {
    FrameDecoder d;
    std::vector<Frame> frames;
    if (!d.Push(w.data(), w.size(), frames)) return;
    for (const Frame& f : frames) {
      const Json j = ParseJson(f.payload);
      if (StringField(j, "t") != "hello") continue;
      Json answer = welcome;
      answer["t"] = "welcome";
      answer["serverProof"] = ServerProof(key, nonce, StringField(j, "clientNonce"));
      conn.QueueJson(answer);
    }
  };
}

}  // namespace zavro::testing
