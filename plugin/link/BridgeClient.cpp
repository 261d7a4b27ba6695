#include "plugin/link/BridgeClient.h"

#include <chrono>

#include "common/Json.h"
#include "plugin/platform/BridgeFolder.h"
#include "plugin/link/LinkConn.h"

namespace zavro {

BridgeClient::BridgeClient(Options o) : options(std::move(o)), liveSampleRate(options.sampleRate) {}

BridgeClient::~BridgeClient() { Stop(); }

void BridgeClient::Start() {
  // `running` is only a request to keep going; starting and joining the thread order the rest.
  if (running.exchange(true, std::memory_order_relaxed)) return;
  thread = std::thread([this] { Run(); });
}

void BridgeClient::Stop() {
  running.store(false, std::memory_order_relaxed);
  wake.Signal();  // out of a session's long wait at once
  if (thread.joinable()) thread.join();
}

void BridgeClient::SetPlayheadSource(std::function<bool(Playhead&)> source) {
  std::lock_guard<std::mutex> lock(sourceMutex);
  playheadSource = std::move(source);
}

void BridgeClient::Send(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(outMutex);
    // Print events must survive until the app is back; anything else is about a link that is gone.
    // Relaxed: the link state is only a hint here; a main thread that learnt of "connected" through
    // Poll sees it anyway, because SetLink stores it before queueing that report under inMutex.
    const bool connected = state.load(std::memory_order_relaxed) == Link::Connected;
    if (!connected && text.find("\"t\":\"print.") == std::string::npos) return;
    if (outbox.size() >= kQueueLimit) outbox.pop_front();
    outbox.push_back(text);
    ++queued;
    // A queue that was not empty has had its signal already, and the link thread has not taken
    // that message yet: it takes this one in the same pass.
    if (outbox.size() > 1) return;
  }
  wake.Signal();
}

bool BridgeClient::Flush(std::chrono::steady_clock::time_point deadline) {
  uint64_t target = 0;
  {
    std::lock_guard<std::mutex> lock(outMutex);
    target = queued;
  }
  for (;;) {
    // Acquire, paired with the link thread's store after each write.
    if (written.load(std::memory_order_acquire) >= target) return true;
    const Link s = state.load(std::memory_order_relaxed);
    if (!running.load(std::memory_order_relaxed) || (s != Link::Connected && s != Link::Connecting)) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool BridgeClient::Poll(std::string& out) {
  std::lock_guard<std::mutex> lock(inMutex);
  if (inbox.empty()) return false;
  out = std::move(inbox.front());
  inbox.pop_front();
  return true;
}

void BridgeClient::Deliver(std::string text) {
  std::lock_guard<std::mutex> lock(inMutex);
  if (inbox.size() >= kQueueLimit) inbox.pop_front();
  inbox.push_back(std::move(text));
}

void BridgeClient::SetLink(Link l, const std::string& detail) {
  // Relaxed: only this thread writes the state, and the report below reaches others through inMutex.
  const Link old = state.exchange(l, std::memory_order_relaxed);
  if (old == l && detail.empty()) return;
  Json m = Json::object();
  m["t"] = "link";
  m["state"] = names[static_cast<int>(l)];
  m["detail"] = detail;
  Deliver(DumpJson(m));
}

std::string BridgeClient::DefaultBridgeDir() { return platform::DefaultBridgeDir(); }

bool BridgeClient::PrivateDir(const std::string& path, std::string& reason) {
  return platform::PrivateDir(path, reason);
}

bool BridgeClient::ReadToken(const std::string& folder, std::string& key, std::string& reason) {
  const std::string path = folder + "/token";
  if (!platform::PrivateFile(path, reason)) return false;
  std::string content;
  if (!platform::ReadSmallFile(path, 80, content)) {
    reason = "unreadable";
    return false;
  }
  if (content.size() < 64) {
    reason = "malformed";
    return false;
  }
  for (size_t i = 0; i < 64; ++i) {
    const char c = content[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      reason = "malformed";
      return false;
    }
  }
  key.assign(content, 0, 64);
  return true;
}

bool BridgeClient::Connect() {
  // A missing piece is the normal state while the app is not running: no alarm, just "no-app".
  auto refuse = [this](const std::string& reason, const char* what) {
    if (reason == "missing") {
      SetLink(Link::NoApp, "");
    } else {
      // "belongs to another user" is a verb phrase of its own: no "is" before it.
      const char* verb = reason.rfind("belongs", 0) == 0 ? " " : " is ";
      SetLink(Link::Insecure, std::string("ZAVRO's link ") + what + verb + reason + ".");
    }
    return false;
  };
  std::string reason;
  if (!PrivateDir(options.bridgeDir, reason)) return refuse(reason, "folder");
  if (!ReadToken(options.bridgeDir, token, reason)) return refuse(reason, "key");

  std::unique_ptr<LinkConn> conn;
  switch (OpenLink(options.bridgeDir, conn, reason, &wake)) {
    case kLinkConnected:
      break;
    case kLinkRefused:
      SetLink(Link::Insecure, reason);
      return false;
    default:
      SetLink(Link::NoApp, "");
      return false;
  }
  // Connecting is never reported: the user hears about the link once the handshake has decided.
  if (state.load(std::memory_order_relaxed) != Link::Connected) {
    state.store(Link::Connecting, std::memory_order_relaxed);
  }
  Serve(*conn);
  conn.reset();
  const Link s = state.load(std::memory_order_relaxed);
  if (s == Link::Connected || s == Link::Connecting) SetLink(Link::NoApp, "");
  return true;
}

void BridgeClient::Run() {
  while (running.load(std::memory_order_relaxed)) {
    Connect();
    // Closing the gate publishes nothing: the audio thread just stops pushing.
    streaming.store(false, std::memory_order_relaxed);
    if (ring) ring->Discard();  // nothing recorded for this connection may reach the next one
    const int ticks = RetryTicks(state.load(std::memory_order_relaxed));
    for (int n = ticks; n > 0 && running.load(std::memory_order_relaxed); --n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryTickMs));
    }
  }
}

}  // namespace zavro
