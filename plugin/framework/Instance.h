#pragma once
// The exporter: what a format adapter (VST3) drives. It owns one product plug-in and enforces the
// lifecycle the product relies on, so the adapter never sees the product's class:
//
//   Instance (MakePlug) -> SetHost -> StartIdle -> SetChannelIO / SetupProcessing -> HostActivated
//   -> Process ... -> StopIdle -> destruction
//
// The logical main thread. Every main-thread entry below (state, editor, the idle tick) runs under
// one mutex, so they never overlap whichever host thread calls them; the 20 ms idle tick comes from
// a timer thread of our own, because on Linux no host gives a plug-in a main-thread timer when its
// editor is closed. A Mac would offer one (a run-loop timer), but the tick stays on this thread there
// too: the same code on both, and the link is served while the host's main thread is busy or in a
// modal loop; the Mac editor hands the tick's scripts to the main queue. None of these entries may be
// called from the audio thread.
//
// The idle tick begins only when the host activates the processor or opens the editor. A host's
// plug-in scan creates, initialises and terminates the plug-in without either, and the plug-in's
// idle work (such as connecting to other programs) must not run for a scan.
//
// The audio path. Process is real-time: it takes no lock and allocates nothing. Host samples of
// 32 bits are converted into double buffers allocated by SetupProcessing for the largest block the
// host announced; a larger block is processed in slices of that size. The conversions are exact,
// denormal samples included, also on host threads that flush denormals to zero (SampleLoops.h).
//
// A new set-up may come while the audio thread processes (some hosts set up after activating, when
// they open a session). SetupProcessing prepares the new buffers on its own thread and swaps them in
// between two Process calls: each Process call holds `audioBusy_` for its duration, and
// SetupProcessing waits until it can take it itself, swaps, and lets go. Process never waits: a
// call that finds the flag taken passes its block through untouched (input copied to output).
//
// Saved state: the product's chunk followed by the framework's 32-bit little-endian bypass flag.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plugin/framework/Plugin.h"

namespace zavro::testing {
struct InstanceTestAccess;
}

namespace zavro::framework {

class Instance {
 public:
  // Constructs the product through MakePlug. Valid() tells whether that worked.
  explicit Instance(const InstanceInfo& info);
  ~Instance();  // stops the idle timer, then destroys the plug-in under the main-thread lock
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Valid() const { return plugin_ != nullptr; }
  const Config& GetConfig() const { return config_; }
  const InstanceInfo& Info() const { return info_; }

  // ---- Host set-up (host main thread) --------------------------------------------------------
  // The host's product name and version; the name is recognised into a host kind.
  void SetHost(std::string_view productName, std::string_view version);
  // The plug-in format's name as the host sees it ("VST3").
  void SetAPI(std::string_view api);
  // Starts and stops the 20 ms idle timer; it ticks once HostActivated or OpenEditor has been called
  // (before or after StartIdle). Both may be called any number of times.
  void StartIdle();
  void StopIdle();
  // The host activated the processor. Any thread, real-time safe (one atomic store): some hosts
  // activate from their audio thread.
  void HostActivated();

  // True when the configuration's channel I/O list contains nIn-nOut.
  bool AcceptsChannelIO(int nIn, int nOut) const;
  // Connected channel counts (any thread but the audio thread during Process).
  void SetChannelsConnected(int nIn, int nOut);
  // Allocates the conversion buffers for blocks of up to maxBlockSize frames (the ones in use stay
  // when the size is the same) and swaps the new set-up in, waiting for a Process call that runs
  // to end (see above). A sampleRate of 0 means the host has not given one yet (GetSampleRate then
  // answers 0). Not the audio thread. False, with nothing changed, only when one Process call held
  // on for kSetupWait, which no block takes: a host calling from inside Process would wait forever.
  bool SetupProcessing(double sampleRate, int maxBlockSize, bool offline);
  static constexpr std::chrono::seconds kSetupWait{2};
  void SetOffline(bool offline);  // any thread, atomic

  // ---- Audio thread, real-time ------------------------------------------------------------------
  // in[c] for c < nIn and out[c] for c < nOut may be null. frames may be 0. Nothing is written
  // before the first SetupProcessing.
  void Process(const float* const* in, int nIn, float* const* out, int nOut, int frames, const ITimeInfo& time);
  void Process(const double* const* in, int nIn, double* const* out, int nOut, int frames, const ITimeInfo& time);

  // ---- Main thread -------------------------------------------------------------------------------
  // The product's chunk followed by the 32-bit bypass flag.
  std::vector<uint8_t> SaveState();
  // Restores a chunk written by SaveState. False when the data holds no complete bypass flag after
  // the product's part (the product has read what it could by then).
  bool LoadState(const uint8_t* data, size_t size);
  bool Bypassed() const { return bypass_ != 0; }

  // Editor. OpenEditor attaches a web view and runs the editor-init function (which loads the page);
  // PageLoaded is the view's report that the page finished loading (the plug-in's OnUIOpen runs);
  // PostPageMessage takes the text the page passed to IPlugSendMsg and refuses a message whose data
  // is longer than the plug-in's maximum script length; CloseEditor removes the view.
  void OpenEditor(IWebView* view);
  void PageLoaded();
  void PostPageMessage(std::string_view jsonText);
  void CloseEditor();

  // Runs one idle tick now (tests drive the main thread this way instead of the timer).
  void IdleTick();

  static constexpr int kIdleIntervalMs = 20;

 private:
  friend struct testing::InstanceTestAccess;

  // The conversion buffers of one set-up.
  struct Buffers {
    int maxBlock = 0;
    std::vector<double> scratch;  // kMaxChannels x maxBlock, one in-place buffer per channel
    std::vector<double*> inPtrs, outPtrs;
  };
  static constexpr int kMaxChannels = 2;

  template <typename Sample>
  void ProcessBlock(const Sample* const* in, int nIn, Sample* const* out, int nOut, int frames, const ITimeInfo& time);
  template <typename Sample>
  void ProcessSlices(Buffers& b, const Sample* const* in, int nIn, Sample* const* out, int nOut, int frames,
                     const ITimeInfo& time);
  void IdleLoop();

  InstanceInfo info_;
  Config config_;
  std::unique_ptr<Plugin> plugin_;
  std::mutex mainMutex_;  // the logical main thread

  std::mutex idleMutex_;
  std::condition_variable idleWake_;
  bool idleStop_ = false;
  std::thread idleThread_;
  std::atomic<bool> idleWanted_{false};  // the host activated the processor or opened the editor
  std::atomic<int64_t> timerTicks_{0};

  // Replaced by SetupProcessing only while it holds audioBusy_; null until the first set-up.
  std::unique_ptr<Buffers> buffers_;
  std::atomic<bool> audioBusy_{false};
  int32_t bypass_ = 0;
};

}  // namespace zavro::framework
