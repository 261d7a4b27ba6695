#pragma once
// Runs audio through a started PluginInstance the way a host's audio thread does: blocks of a
// fixed size over the input signal, each with the scripted transport's ProcessContext, and checks
// that the plug-in passed the input through bit for bit.
//
// RunAudio runs on the calling thread (that thread is then the audio thread). AudioThread runs it
// on a thread of its own so that a test can do other things meanwhile (save and restore state,
// drive a reference app) and stop it at any time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/Signal.h"
#include "tools/headless-host/Transport.h"

namespace zavro::host {

struct RunOptions {
  int blockSize = 512;    // may exceed the announced maximum; 0 makes flush-only calls
  int64_t blocks = 100;   // how many process calls
  bool inPlace = false;   // output buffers are the input buffers
  bool realtime = false;  // pace the calls at the speed of the audio
  bool countAllocations = true;
  Signal signal = Signal::Tone(48000);
  std::vector<TransportEvent> transport;  // empty: stopped throughout
  // Audio thread, after each call (real-time: the callback must not block).
  std::function<void(int64_t block, const vst3::ProcessContext&)> onBlock;
};

struct RunReport {
  int64_t blocks = 0;          // process calls made
  int64_t frames = 0;          // frames processed
  int64_t playingBlocks = 0;   // calls whose context said "playing"
  int64_t failedCalls = 0;     // calls that did not answer kResultOk
  bool bitExact = true;        // every output sample equals its input sample
  int64_t firstMismatch = -1;  // host frame of the first differing sample
  uint64_t allocations = 0;    // heap allocations made inside process calls
};

// Runs options.blocks calls, or fewer when `stop` becomes true.
RunReport RunAudio(PluginInstance& plugin, const RunOptions& options, const std::atomic<bool>* stop = nullptr);

class AudioThread {
 public:
  AudioThread(PluginInstance& plugin, RunOptions options);
  ~AudioThread();  // stops and joins
  // Asks the run to end after the current call and waits for it.
  RunReport Stop();
  // Waits for the run to end by itself.
  RunReport Join();
  // Calls made so far (any thread).
  int64_t BlocksDone() const { return blocksDone_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> blocksDone_{0};
  RunReport report_;
  std::thread thread_;
};

}  // namespace zavro::host
