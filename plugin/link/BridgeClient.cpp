#include "plugin/link/BridgeClient.h"

#include <chrono>

#include "common/Json.h"
#include "plugin/link/BridgeFolder.h"
#include "plugin/link/LinkConn.h"

namespace zavro {

BridgeClient::BridgeClient(Options o) : options(std::move(o)), liveSampleRate(options.sampleRate) {}

BridgeClient::~BridgeClient() { Stop(); }

void BridgeClient::Start() {
  if (running.exchange(true)) return;
  thread = std::thread([this] { Run(); });
}

void BridgeClient::Stop() {
  running.exchange(false);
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
    if (state.load() != Link::Connected && text.find("\"t\":\"print.") == std::string::npos) return;
    if (outbox.size() >= kQueueLimit) outbox.pop_front();
    outbox.push_back(text);
    // A queue that was not empty has had its signal already, and the link thread has not taken
    // that message yet: it takes this one in the same pass.
    if (outbox.size() > 1) return;
  }
  wake.Signal();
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
  const Link old = state.exchange(l);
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
  if (state.load() != Link::Connected) state.exchange(Link::Connecting);
  Serve(*conn);
  conn.reset();
  const Link s = state.load();
  if (s == Link::Connected || s == Link::Connecting) SetLink(Link::NoApp, "");
  return true;
}

void BridgeClient::Run() {
  while (running.load()) {
    Connect();
    streaming.store(false);
    if (ring) ring->Discard();  // nothing recorded for this connection may reach the next one
    for (int n = RetryTicks(state.load()); n > 0 && running.load(); --n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryTickMs));
    }
  }
}

}  // namespace zavro
