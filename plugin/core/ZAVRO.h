#pragma once
// The plug-in: one instance per plug-in slot in the host.
//
// It passes the track's audio through unchanged and, around that, streams the audio live to the
// desktop app, records prints, and reports the host's transport and name. Four kinds of thread meet
// here:
//   - the host's audio thread: ProcessBlock (real-time; touches only the atomics, the ring, the
//     stream, the playhead and the recorder's Process);
//   - the logical main thread (the framework serialises it): OnIdle every 20 ms, the editor's
//     messages, SendState/SendToUI, state save and restore;
//   - the link thread, owned by `link`;
//   - the print recorder's thread, owned by `recorder`, which reaches this object only through the
//     print event callback (Send on the link, and printEvents under printEventsMutex).
// Every member not listed as shared in the comments below is main thread only.
//
// Teardown (the destructor, main thread, after the host's last callback): the audio thread's link
// pointer is cleared; the recorder ends its print (PrintRecorder::Close: a finishing print is
// completed, a recording one fails, each with its closing event sent through the still running
// link); the link gets until kTeardownGrace after the start of teardown to write what is queued
// (BridgeClient::Flush), then stops; the members go in reverse order.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "plugin/audio/BlockRing.h"
#include "plugin/audio/BlockStream.h"
#include "common/Json.h"
#include "plugin/audio/Playhead.h"
#include "plugin/audio/Seqlock.h"
#include "plugin/framework/Plugin.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/print/PrintRecorder.h"

namespace zavro {

// The framework configuration of the plug-in (also read by the module before any instance exists).
framework::Config MakeConfig();

class ZAVRO final : public framework::Plugin {
 public:
  static constexpr size_t kLiveRingSlots = 512;
  // The rate the link reports to the app until the host gives the processor's rate.
  static constexpr double kFallbackSampleRate = 48000;
  // How long teardown waits at most for the link to send a print's closing event.
  static constexpr std::chrono::milliseconds kTeardownGrace{1000};

  explicit ZAVRO(const framework::InstanceInfo& info);
  ~ZAVRO() override;  // teardown, see above

  // ---- Framework callbacks -----------------------------------------------------------------------
  void OnUIOpen() override;                                   // main thread
  void OnUIClose() override;                                  // main thread
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;  // main thread
  bool SerializeState(framework::IByteChunk& chunk) const override;                  // main thread
  int UnserializeState(const framework::IByteChunk& chunk, int startPos) override;   // main thread
  void OnIdle() override;                                     // main thread, every 20 ms
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;  // audio thread, real-time

  // ---- Main thread -------------------------------------------------------------------------------
  void StartLink();
  void HandleApp(const std::string& text);
  void HandleUI(const Json& command);
  void SendState();
  void SendToUI(const Json& value);
  std::string HostName() const;
  // The editor state object, as SendState sends it.
  Json StateObject() const;

  // Any thread (the print recorder's): queues a print event for the next idle tick.
  void QueuePrintEvent(const std::string& event);

  // Audio thread (const, no side effects): the transport snapshot of the current block.
  Playhead ReadHost() const;

  // Any thread: the rate the link's greeting and live starts carry: the processor's rate, or
  // kFallbackSampleRate while the host has not given one (the processor's rate is then 0).
  double LinkSampleRate() const;

  // For tests and tools that drive an instance directly.
  BridgeClient* Link() const { return link.get(); }
  bool LoadPlayhead(Playhead& out) const { return playhead.Load(out); }
  uint64_t StreamFrame() const { return streamFrame.load(std::memory_order_acquire); }
  const PrintRecorder& Recorder() const { return recorder; }
  const std::string& InstanceId() const { return instanceId; }

 private:
  void HandlePrintEvent(const std::string& text);
  void ArmPrint();

  // Shared with the audio thread (atomics, or built before it can run and never replaced).
  std::atomic<BridgeClient*> liveClient{nullptr};
  std::unique_ptr<BridgeClient> link;
  std::unique_ptr<BlockRing> ring;
  std::unique_ptr<BlockStream> stream;
  std::atomic<bool> liveWanted{false};
  std::atomic<uint64_t> streamFrame{0};
  bool streamActive = false;  // audio thread only
  uint32_t streamEpoch = 0;   // audio thread only: the link's epoch of the stream being pushed
  // Written by the recorder thread, read by OnIdle; held for one push or pop only.
  std::mutex printEventsMutex;
  std::deque<std::string> printEvents;
  PrintRecorder recorder;
  Seqlock<Playhead> playhead;

  // Main thread only.
  std::string instanceId;
  std::string linkState = "no-app";
  std::string linkDetail;
  Json account;
  Json features;
  std::string printDir;
  std::string liveState = "idle";
  std::string liveReason;
  std::string printNote;
  Json song;
  Json alignment;
  Json lastPrint;
  bool uiOpen = false;
  int32_t idleTicks = 0;
};

}  // namespace zavro
