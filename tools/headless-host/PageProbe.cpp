#include "tools/headless-host/PageProbe.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "plugin/webview-helper/testing/ProbeProtocol.h"

namespace zavro::host {

PageProbe* PageProbe::Get() {
  static PageProbe* probe = [] () -> PageProbe* {
    auto* p = new PageProbe();
    p->path_ = "/tmp/zavro-editor-probe-" + std::to_string(getpid()) + ".sock";
    unlink(p->path_.c_str());
    p->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, p->path_.c_str(), sizeof addr.sun_path - 1);
    if (p->listenFd_ < 0 || bind(p->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(p->listenFd_, 8) != 0) {
      delete p;
      return nullptr;
    }
    setenv(helper::kProbeVariable, p->path_.c_str(), 1);
    std::atexit([] { if (PageProbe* q = Get()) unlink(q->path_.c_str()); });
    return p;
  }();
  return probe;
}

PageProbe::~PageProbe() {
  if (connFd_ >= 0) close(connFd_);
  if (listenFd_ >= 0) close(listenFd_);
}

void PageProbe::Poll() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (connFd_ >= 0) close(connFd_);
    connFd_ = fd;
    in_.clear();
    ucred cred{};
    socklen_t len = sizeof cred;
    peerPid_ = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
    ++connections_;
    loaded_ = painted_ = 0;
    pageTexts_.clear();
    scripts_.clear();
  }
  char buffer[65536];
  for (;;) {
    if (connFd_ < 0) return;
    const ssize_t n = read(connFd_, buffer, sizeof buffer);
    if (n == 0) {
      close(connFd_);
      connFd_ = -1;
      return;
    }
    if (n < 0) return;
    in_.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = in_.find('\n', start)) != std::string::npos; start = nl + 1) {
      HandleLine(in_.substr(start, nl - start));
    }
    in_.erase(0, start);
  }
}

void PageProbe::HandleLine(const std::string& line) {
  using K = helper::ProbeMessage::Kind;
  const helper::ProbeMessage m = helper::DecodeProbeMessage(line);
  switch (m.kind) {
    case K::Result:
      results_[m.id] = m.text;
      break;
    case K::Loaded:
      ++loaded_;
      break;
    case K::Painted:
      if (painted_++ == 0) paintedAt_ = std::chrono::steady_clock::now();
      break;
    case K::Page:
      pageTexts_.push_back(m.text);
      break;
    case K::Eval:
      scripts_.push_back(m.text);
      break;
    case K::Unknown:
      break;
  }
}

int64_t PageProbe::Evaluate(const std::string& script) {
  const int64_t id = nextId_++;
  if (connFd_ < 0) return id;
  const std::string line = helper::ProbeEvalLine(id, script);
  size_t off = 0;
  while (off < line.size()) {
    const ssize_t n = send(connFd_, line.data() + off, line.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  return id;
}

std::optional<std::string> PageProbe::Result(int64_t id) const {
  const auto it = results_.find(id);
  if (it == results_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zavro::host
