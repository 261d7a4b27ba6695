// One session on one connection to the desktop app (BridgeClient::Serve).
//
// Handshake: the app sends {"t":"challenge","v":1,"nonce":<64 chars>}; we answer with the hello and
// our client proof; the app must answer {"t":"welcome","serverProof":...} with the matching server
// proof (or {"t":"error","message":...}) within 5 s of the connection. Until then nothing from the
// outbox or the ring is sent.
//
// Steady phase, one pass at a time: wait for input (up to 5 ms while audio streams, else until the
// next playhead check or a wake-up, BridgeClient.h) and relay every message to the main
// thread (acting on "live.request" and "live.state" on the way), then write in one go the queued
// messages, the live audio frames (until the batch passes 262,144 bytes, so input is still looked
// at every pass during a backlog) and a playhead message when due. The session lasts until the
// connection fails, the app breaks the protocol, or the client is stopped.
//
// Ending a session is just returning: Connect closes the connection and reports the final state.

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/Json.h"
#include "plugin/audio/Position.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/link/FrameDecoder.h"
#include "plugin/link/LinkConn.h"
#include "plugin/link/Proof.h"
#include "common/RandomHex.h"

namespace zavro {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kHandshakeDeadline = 5s;
constexpr int kInputWaitMs = 5;
constexpr size_t kReadSize = 65536;
constexpr size_t kAudioBatchBytes = 262144;
constexpr auto kPlayheadPoll = 50ms;
constexpr auto kPlayheadHeartbeat = 1s;

const char* const kVersionRefusal = "This ZAVRO app speaks a different link version. Update ZAVRO and the plugin.";
const char* const kProofRefusal = "Something other than ZAVRO answered on the link.";
const char* const kDefaultRefusal = "ZAVRO refused the plugin.";

// Both non-finite, or both finite and closer than 1e-9.
bool Matches(double a, double b) {
  if (!Finite(a) || !Finite(b)) return !Finite(a) && !Finite(b);
  return std::fabs(a - b) < 0.000000001;
}

// What a playhead message shows: the bar start, sample position and rate follow from the rest
// while the transport runs and are not compared.
bool SamePlayhead(const Playhead& a, const Playhead& b) {
  return a.playing == b.playing && a.looping == b.looping && a.offline == b.offline && a.tsNum == b.tsNum &&
         a.tsDen == b.tsDen && Matches(a.ppq, b.ppq) && Matches(a.bpm, b.bpm) &&
         Matches(a.loopStartPpq, b.loopStartPpq) && Matches(a.loopEndPpq, b.loopEndPpq);
}

// An integer field, or 0 when absent or of another type.
int64_t IntegerField(const Json& o, const char* key) {
  const Json v = AnyField(o, key);
  return v.is_number_integer() ? v.get<int64_t>() : 0;
}

}  // namespace

class LinkSession {
 public:
  LinkSession(BridgeClient& client, LinkConn& conn) : c(client), conn(conn) {
    out.reserve(64 * 1024);
  }

  void Run() {
    while (c.running.load(std::memory_order_relaxed)) {
      if (!authenticated && Clock::now() - start > kHandshakeDeadline) return;
      const int ready = conn.Wait(WaitMs());
      if (ready < 0) return;
      if (ready > 0 && !Input()) return;
      if (authenticated && !Output()) return;
      c.passes.fetch_add(1, std::memory_order_relaxed);
    }
  }

 private:
  // How long this pass may sleep for input. While audio streams, the ring is looked at every 5 ms
  // (the audio thread wakes nobody). Otherwise nothing of ours is due before the next playhead
  // check, or during the handshake before its deadline; Send and Stop wake the wait earlier.
  // Without a wake descriptor, every 5 ms as while streaming.
  int WaitMs() const {
    if (c.streaming.load(std::memory_order_relaxed) || !c.wake.Valid()) return kInputWaitMs;
    // Rounded up, so that the check is due when the wait ends; the handshake's deadline is only
    // passed a moment after it.
    const Clock::time_point due = authenticated ? lastTick + kPlayheadPoll : start + kHandshakeDeadline + 1ms;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

  // One read and every frame it completes. False ends the session.
  bool Input() {
    const ssize_t n = conn.Read(readBuffer.get(), kReadSize);
    if (n <= 0) return false;
    frames.clear();
    if (!decoder.Push(readBuffer.get(), static_cast<size_t>(n), frames)) return false;
    for (Frame& f : frames) {
      if (f.type != kFrameJson) continue;  // the app sends no audio; unknown types are not ours
      const Json msg = ParseJson(f.payload);
      if (!msg.is_object() || !HasString(msg, "t")) return false;
      const std::string t = StringField(msg, "t");
      if (!(authenticated ? Steady(t, msg, std::move(f.payload)) : Handshake(t, msg, std::move(f.payload)))) {
        return false;
      }
    }
    return true;
  }

  bool Handshake(const std::string& t, const Json& msg, std::string text) {
    if (t == "challenge" && serverNonce.empty()) {
      const int64_t v = IntegerField(msg, "v");
      serverNonce = StringField(msg, "nonce");
      if (v != 1 || serverNonce.size() != 64) {
        c.SetLink(BridgeClient::Link::Refused, kVersionRefusal);
        return false;
      }
      clientNonce = RandomHex32();
      out.clear();
      AppendJsonFrame(out, DumpJson(Hello()));
      return conn.WriteAll(out.data(), out.size());
    }
    if (t == "welcome" && !serverNonce.empty()) {
      const std::string expected = ServerProof(c.token, serverNonce, clientNonce);
      if (!ConstantTimeEquals(expected, StringField(msg, "serverProof"))) {
        c.SetLink(BridgeClient::Link::Refused, kProofRefusal);
        return false;
      }
      // The main thread must see "connected" before the welcome's account and print folder.
      c.SetLink(BridgeClient::Link::Connected, "");
      authenticated = true;
      c.Deliver(std::move(text));
      return true;
    }
    if (t == "error") {
      c.SetLink(BridgeClient::Link::Refused, StringField(msg, "message", kDefaultRefusal));
    }
    return false;  // an error, or anything out of order
  }

  Json Hello() const {
    const BridgeClient::Options& o = c.options;
    Json h = Json::object();
    h["t"] = "hello";
    h["v"] = 1;
    h["minor"] = 1;
    h["instanceId"] = o.instanceId;
    h["clientNonce"] = clientNonce;
    h["proof"] = ClientProof(c.token, serverNonce, clientNonce, o.instanceId);
    h["plugin"] = Json{{"version", o.version}, {"format", o.format}};
    h["host"] = Json{{"name", o.hostName}, {"version", o.hostVersion}};
    h["sampleRate"] = c.liveSampleRate.load(std::memory_order_relaxed);
    h["channels"] = 2;
    return h;
  }

  bool Steady(const std::string& t, const Json& msg, std::string text) {
    if (t == "live.request") {
      if (!c.streaming.load(std::memory_order_relaxed) && c.options.answerLiveRequests) {
        out.clear();
        AppendJsonFrame(out, LiveStartJson(c.liveSampleRate.load(std::memory_order_relaxed), 2));
        if (!conn.WriteAll(out.data(), out.size())) return false;
      }
    } else if (t == "live.state") {
      // Discard before opening and after closing: no block from before the change gets out.
      if (StringField(msg, "state") == "live") {
        if (c.ring) c.ring->Discard();
        c.streamEpoch.fetch_add(1, std::memory_order_relaxed);
        // Release: an audio thread that sees the gate open (acquire) also sees the new epoch.
        c.streaming.store(true, std::memory_order_release);
      } else {
        c.streaming.store(false, std::memory_order_relaxed);
        if (c.ring) c.ring->Discard();
      }
    }
    c.Deliver(std::move(text));
    return true;
  }

  // Queued messages, then audio, then the playhead, in one write. False ends the session.
  bool Output() {
    out.clear();
    const uint64_t taken = TakeOutbox();
    if (c.streaming.load(std::memory_order_relaxed) && c.ring) {
      while (const AudioBlock* b = c.ring->Front()) {
        AppendAudioFrame(out, *b);
        c.ring->PopFront();
        if (out.size() > kAudioBatchBytes) break;
      }
    }
    PlayheadTick();
    if (!out.empty() && !conn.WriteAll(out.data(), out.size())) return false;
    c.written.store(taken, std::memory_order_release);  // for Flush
    return true;
  }

  // Returns the count of texts ever queued, all of them now taken.
  uint64_t TakeOutbox() {
    std::lock_guard<std::mutex> lock(c.outMutex);
    for (const std::string& m : c.outbox) {
      if (m.find("\"t\":\"live.stop\"") != std::string::npos) c.streaming.store(false, std::memory_order_relaxed);
      AppendJsonFrame(out, m);
    }
    c.outbox.clear();
    return c.queued;
  }

  void PlayheadTick() {
    const auto now = Clock::now();
    if (now - lastTick < kPlayheadPoll) return;
    lastTick = now;
    Playhead p;
    bool ok = false;
    {
      std::lock_guard<std::mutex> lock(c.sourceMutex);
      if (c.playheadSource) ok = c.playheadSource(p);
    }
    if (!ok) return;
    if (sentPlayhead && SamePlayhead(p, lastPlayhead) && now - lastSent < kPlayheadHeartbeat) return;
    Json m = Json::object();
    m["t"] = "playhead";
    PutPosition(m, p);
    AppendJsonFrame(out, DumpJson(m));
    lastPlayhead = p;
    sentPlayhead = true;
    lastSent = now;
  }

  BridgeClient& c;
  LinkConn& conn;
  ByteBuffer out;
  std::unique_ptr<uint8_t[]> readBuffer{new uint8_t[kReadSize]};  // only ever read after a Read fills it
  FrameDecoder decoder;
  std::vector<Frame> frames;
  std::string serverNonce;
  std::string clientNonce;
  bool authenticated = false;
  const Clock::time_point start = Clock::now();
  Clock::time_point lastTick = start - 10s;
  Clock::time_point lastSent = start - 10s;
  Playhead lastPlayhead;
  bool sentPlayhead = false;
};

void BridgeClient::Serve(LinkConn& conn) { LinkSession(*this, conn).Run(); }

}  // namespace zavro
