#pragma once
// The plug-in's end of the link to the desktop app.
//
// One client per plug-in instance owns one link thread. The thread looks for the app in the bridge
// folder (plugin/platform/BridgeFolder.h), connects (LinkConn.h), runs one session per connection
// (Serve, in LinkSession.cpp) and waits before the next attempt: 5 s after a safety or handshake
// refusal, 1 s otherwise, for as long as the client runs. The rest of the plug-in never touches the socket.
// It talks to the client through:
//
//   Send / Poll          two bounded queues of JSON texts (256 each; a full queue loses its oldest)
//   Flush                at teardown, a bounded wait until what Send queued has been written
//   liveSampleRate       atomic, relaxed; the main thread stores the processor's rate on every idle tick
//   streaming            atomic; set while the app reports its live stream as running. Read by the
//                        audio thread (acquire) as part of its live gate, written by the link thread
//                        only: opening is a release store that publishes the new streamEpoch, closing
//                        is relaxed (it publishes nothing)
//   streamEpoch          atomic, relaxed; bumped by the link thread before each opening of the stream, so
//                        that the audio thread restarts its stream even when it never saw the gate
//                        closed in between (a stop and a restart inside one audio callback)
//   state, running       atomics, relaxed: the link thread alone writes `state` and reports each change
//                        through Poll; `running` is a request, ordered by starting and joining the thread
//   ring                 the live BlockRing whose consumer end the link thread drains; set by the
//                        plug-in before Start and not changed afterwards
//   SetPlayheadSource    how the link thread reads the current transport snapshot
//
// Every change of the link's condition reaches the main thread through Poll as
// {"detail":"...","state":"<names[state]>","t":"link"}.
//
// When the link thread wakes. While connected it sleeps in poll() on the socket and on a wake
// descriptor (plugin/platform/WakeSignal.h, created with the client and closed with it):
//   - while `streaming` is set, at most 5 ms at a time: the audio thread never wakes anybody (no
//     system call there), so the thread finds new blocks in the ring by its own cadence;
//   - otherwise until the next 50 ms playhead check (during the handshake: until its deadline),
//     or earlier when the app sends something or the descriptor is signalled.
// Signalled by Send (main thread, recorder thread) when the outbox stops being empty, so queued
// messages go out at once; by Stop; and by Wake. `streaming` changes on the link thread itself, so
// the cadence follows it without a signal; whoever else changes it (tests, benchmarks) calls
// Wake. Play and stop reach the app at the next playhead check, at most 50 ms later, as while
// streaming. Between connection attempts the thread sleeps in 50 ms steps and ignores the signal
// (except Stop's, by looking at `running`).
//
// The link key read from the bridge folder stays in memory on the link thread: it is never sent,
// logged, shown or written anywhere.
//
// Locks: outMutex guards outbox and its count `queued`, inMutex guards inbox, sourceMutex guards
// playheadSource. Each is held for one queue operation or one call of the callback, never two at a
// time, never during socket input or output, and never on the audio thread. `written` (atomic) is
// stored by the link thread after each write and read by Flush.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/audio/BlockRing.h"
#include "plugin/audio/Playhead.h"
#include "plugin/platform/WakeSignal.h"

namespace zavro {

class LinkConn;
namespace testing {
struct BridgeClientTestAccess;
}

class BridgeClient {
 public:
  struct Options {
    std::string bridgeDir;    // where the key and the socket are
    std::string instanceId;   // the plug-in instance's id; part of the hello and the client proof
    std::string hostName;     // "host" object of the hello
    std::string hostVersion;
    std::string format;       // "plugin" object of the hello
    std::string version;
    double sampleRate = 48000;       // first value of liveSampleRate
    bool answerLiveRequests = true;  // the link thread answers the app's "live.request" itself
  };

  enum class Link : uint8_t { NoApp, Connecting, Connected, Insecure, Refused };
  static constexpr const char* names[] = {"no-app", "connecting", "connected", "insecure", "refused"};

  static constexpr size_t kQueueLimit = 256;

  // Takes the options over; starts nothing and reports nothing. Main thread.
  explicit BridgeClient(Options options);
  // Stops and joins the link thread. Main thread.
  ~BridgeClient();
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  // Starts the link thread unless it runs already. Main thread.
  void Start();
  // Asks the link thread to end and joins it: within about 50 ms while it waits between attempts,
  // and after the current session step (at most the 2 s write time-out) while connected. Main thread.
  void Stop();

  // Replaces the callback that fills a Playhead with the current transport snapshot (false when
  // none can be read). Called on the link thread at most 20 times a second, under sourceMutex: it
  // must be quick and must not block. Any thread.
  void SetPlayheadSource(std::function<bool(Playhead&)> source);

  // Queues one JSON text for the app and wakes the link thread. While not connected, only print
  // events (texts containing "t":"print.) are kept, so that they reach the app after the next
  // handshake. Any thread but the audio thread.
  void Send(const std::string& text);
  // Teardown, before Stop: waits until every text queued before the call has been written to the
  // app, polling every millisecond. Gives up (false) once the link is neither connected nor
  // connecting, or at `deadline`. True when all was written. Main thread, while the link runs.
  bool Flush(std::chrono::steady_clock::time_point deadline);

  // Wakes the link thread for one pass now. Any thread but the audio thread.
  void Wake() { wake.Signal(); }

  // Takes the oldest message for the main thread. Main thread.
  [[nodiscard]] bool Poll(std::string& out);

  static std::string DefaultBridgeDir();
  [[nodiscard]] static bool PrivateDir(const std::string& path, std::string& reason);
  // Reads the link key: "<folder>/token" must pass PrivateFile, and its first 64 bytes (of at most
  // 80 read) must be lowercase hexadecimal. `key` is set only on success; `reason` on failure.
  [[nodiscard]] static bool ReadToken(const std::string& folder, std::string& key, std::string& reason);

  // The wait after an attempt that left the link in `s`, in ticks of kRetryTickMs: 5 s after a
  // safety check or handshake refusal, 1 s otherwise. Stop is honoured between ticks.
  static constexpr int kRetryTickMs = 50;
  static int RetryTicks(Link s) { return s == Link::Insecure || s == Link::Refused ? 100 : 20; }

  // Members the plug-in uses directly (see the top of this file).
  const Options options;
  BlockRing* ring = nullptr;
  std::atomic<double> liveSampleRate;
  std::atomic<Link> state{Link::NoApp};
  std::atomic<bool> streaming{false};
  std::atomic<uint32_t> streamEpoch{0};

 private:
  friend class LinkSession;
  // Tests, benchmarks and fuzz targets drive one attempt or one session on their own thread (with
  // `running` set) instead of the link thread, and set `token` without a bridge folder.
  friend struct testing::BridgeClientTestAccess;

  // Link thread only.
  void Run();
  // One attempt: checks, connection, session. True when a session ran.
  bool Connect();
  // One session on `conn` (LinkSession.cpp); returns when it is over.
  void Serve(LinkConn& conn);
  // Changes the state and reports it unless neither the state changed nor a detail came with it.
  void SetLink(Link l, const std::string& detail);
  // Queues one message for the main thread.
  void Deliver(std::string text);
  std::atomic<bool> running{false};

  std::thread thread;
  std::mutex outMutex;
  std::deque<std::string> outbox;
  uint64_t queued = 0;                // texts ever put in outbox; under outMutex
  std::atomic<uint64_t> written{0};   // of those, how many the link thread has written (or dropped)
  std::mutex inMutex;
  std::deque<std::string> inbox;
  std::mutex sourceMutex;
  std::function<bool(Playhead&)> playheadSource;
  std::string token;  // the link key of the latest attempt; never leaves the process
  std::atomic<uint64_t> passes{0};  // written by the link thread only; a count, so relaxed
  platform::WakeSignal wake;
};

}  // namespace zavro
