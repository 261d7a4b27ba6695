#include "tools/reference-app/Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plugin/platform/BridgeFolder.h"
#include "common/RandomHex.h"

namespace zavro::refapp {
namespace {

constexpr int kPollMs = 20;
constexpr auto kFlushEvery = std::chrono::milliseconds(200);
// A closing connection whose peer will not take the last bytes is dropped after this long.
constexpr auto kClosingGrace = std::chrono::seconds(2);
// Output the plug-in does not read (it always should) is not kept without limit.
constexpr size_t kMaxPending = 8u << 20;

std::string Or(const std::string& given, const std::string& fallback) { return given.empty() ? fallback : given; }

bool WriteTextFile(const std::string& path, const std::string& text, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fputc('\n', f) != EOF;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

Server::Server(Options options) : options_(std::move(options)), start_(Clock::now()), recorder_(start_) {}

Server::~Server() {
  for (Connection& c : connections_)
    if (c.fd >= 0) close(c.fd);
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

bool Server::Setup(std::string& reason) {
  const std::string out = AbsolutePath(options_.outDir);
  bridgeDir_ = AbsolutePath(Or(options_.bridgeDir, platform::DefaultBridgeDir()));
  printDir_ = AbsolutePath(Or(options_.printDir, out + "/print-inbox"));
  takenDir_ = out + "/prints";
  wavPath_ = AbsolutePath(Or(options_.wavPath, out + "/received.wav"));
  logPath_ = AbsolutePath(Or(options_.logPath, out + "/messages.jsonl"));
  summaryPath_ = AbsolutePath(Or(options_.summaryPath, out + "/summary.json"));

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    reason = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];

  key_ = RandomHex32();
  if (key_.size() != 64) {
    reason = "no random source for the link key";
    return false;
  }
  if (!MakePrivateDir(bridgeDir_, reason) || !MakeDirs(out, reason) || !MakePrivateDir(printDir_, reason) ||
      !MakePrivateDir(takenDir_, reason))
    return false;
  // The socket is claimed first: when another app already serves this folder we must fail before
  // touching its key, or the running app would refuse every plug-in from then on. It accepts only
  // once the new key is in place: a plug-in that connected in between would have read the old key
  // (the key is synced to disk, which takes a while) and been turned away for 5 seconds.
  if (!listener_.Bind(bridgeDir_ + "/bridge.sock", reason) || !WriteKeyFile(bridgeDir_, key_, reason) ||
      !listener_.Listen(reason) || !recorder_.Open(logPath_, wavPath_, reason))
    return false;
  prints_ = std::make_unique<PrintInbox>(printDir_, takenDir_);
  recorder_.Event(0, "listening", {{"socket", listener_.Path()}, {"printDir", printDir_}});
  return true;
}

Json Server::ReadyInfo() const {
  return Json{{"event", "ready"},      {"pid", static_cast<int64_t>(getpid())},
              {"bridgeDir", bridgeDir_}, {"socket", bridgeDir_ + "/bridge.sock"},
              {"printDir", printDir_},   {"takenDir", takenDir_},
              {"wav", wavPath_},         {"log", logPath_},
              {"summary", summaryPath_}};
}

void Server::RequestStop() {
  stop_.store(true, std::memory_order_release);
  if (wakeWrite_ >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &b, 1);
  }
}

std::string Server::ExitReason(Clock::time_point now) const {
  if (stop_.load(std::memory_order_acquire)) return "stopped";
  if (options_.durationSeconds > 0 && now - start_ >= std::chrono::duration<double>(options_.durationSeconds))
    return "duration";
  if (options_.exitAfterFrames > 0 && recorder_.AudioBlocks() >= options_.exitAfterFrames) return "frames";
  if (options_.exitAfterPrints > 0 && recorder_.Prints() >= options_.exitAfterPrints) return "prints";
  if (options_.exitAfterSessions > 0 && recorder_.SessionsEnded() >= options_.exitAfterSessions) return "sessions";
  return {};
}

void Server::Accept(Clock::time_point now) {
  for (;;) {
    const int fd = accept4(listener_.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: no more waiting; anything else: try again next pass
    ++accepted_;
    Session::Setup setup;
    setup.options = &options_;
    setup.key = key_;
    setup.printDir = printDir_;
    const int id = nextId_++;
    setup.misbehaves = options_.misbehave != Misbehaviour::None &&
                       (options_.misbehaveCount == 0 || static_cast<uint64_t>(id) <= options_.misbehaveCount);
    Connection& c = connections_.emplace_back();
    c.fd = fd;
    c.session = std::make_unique<Session>(id, std::move(setup), recorder_, *prints_);
    c.session->Open(now);
    if (options_.verbose) std::fprintf(stderr, "zavro-reference-app: connection %d accepted\n", id);
    Flush(c);
  }
}

void Server::Flush(Connection& c) {
  ByteBuffer& out = c.session->Outgoing();
  size_t sent = 0;
  while (sent < out.size()) {
    const ssize_t n = send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    out.clear();
    Finish(c, "write failed");
    return;
  }
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
  if (out.size() > kMaxPending) Finish(c, "the plug-in does not read");
}

void Server::Service(Connection& c, short revents, Clock::time_point now) {
  Session& s = *c.session;
  if (s.Reading() && (revents & (POLLIN | POLLHUP | POLLERR))) {
    uint8_t buf[65536];
    const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      s.Receive(buf, static_cast<size_t>(n), now);
    } else if (n == 0) {
      Finish(c, "closed by the plug-in");
      return;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Finish(c, "read failed");
      return;
    }
  } else if (!s.Reading() && (revents & (POLLRDHUP | POLLHUP | POLLERR))) {
    Finish(c, "closed by the plug-in");
    return;
  }
  Flush(c);
}

void Server::Finish(Connection& c, const std::string& why) {
  if (c.fd < 0) return;
  close(c.fd);
  c.fd = -1;
  c.session->End(why);
  if (c.session->Authenticated()) ++authenticated_;
  recorder_.SessionEnded(c.session->Record());
  if (options_.verbose) std::fprintf(stderr, "zavro-reference-app: connection %d ended: %s\n", c.session->Id(), why.c_str());
}

std::string Server::Run() {
  Clock::time_point lastFlush = Clock::now();
  std::string reason;
  std::vector<pollfd> fds;
  std::vector<Connection*> polled;
  while ((reason = ExitReason(Clock::now())).empty()) {
    fds.clear();
    polled.clear();
    fds.push_back({wakeRead_, POLLIN, 0});
    fds.push_back({listener_.Fd(), POLLIN, 0});
    for (Connection& c : connections_) {
      short events = POLLRDHUP;
      if (c.session->Reading()) events |= POLLIN;
      if (!c.session->Outgoing().empty()) events |= POLLOUT;
      fds.push_back({c.fd, events, 0});
      polled.push_back(&c);
    }
    if (poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) {
      reason = std::string("error: poll: ") + std::strerror(errno);
      break;
    }
    const Clock::time_point now = Clock::now();
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    for (size_t i = 0; i < polled.size(); ++i) Service(*polled[i], fds[i + 2].revents, now);
    if (fds[1].revents & POLLIN) Accept(now);

    for (Connection& c : connections_) {
      if (c.fd < 0) continue;
      c.session->Tick(now);
      Flush(c);
      if (c.fd < 0 || !c.session->Closing()) continue;
      if (c.closingSince == Clock::time_point{}) c.closingSince = now;
      if (c.session->Outgoing().empty()) Finish(c, "closed by the app");
      else if (now - c.closingSince > kClosingGrace) Finish(c, "closed by the app (output not taken)");
    }
    connections_.remove_if([](const Connection& c) { return c.fd < 0; });

    if (now - lastFlush >= kFlushEvery) {
      recorder_.Flush();
      lastFlush = now;
    }
  }

  for (Connection& c : connections_) Finish(c, "app exiting");
  connections_.clear();
  listener_.Close();
  recorder_.Event(0, "exit", {{"reason", reason}});
  recorder_.Close();
  BuildSummary(reason, Clock::now());
  std::string writeError;
  if (!WriteTextFile(summaryPath_, DumpJson(summary_), writeError))
    std::fprintf(stderr, "zavro-reference-app: %s\n", writeError.c_str());
  return reason;
}

void Server::BuildSummary(const std::string& exitReason, Clock::time_point now) {
  summary_ = recorder_.Summary();
  summary_["exitReason"] = exitReason;
  summary_["seconds"] = std::chrono::duration<double>(now - start_).count();
  summary_["connections"] = accepted_;
  summary_["authenticated"] = authenticated_;
  summary_["paths"] = ReadyInfo();
  summary_["paths"].erase("event");
  summary_["paths"].erase("pid");
}

}  // namespace zavro::refapp
