#pragma once
// Host buffers for the processing checks, and what the validator reads from each process call.
//
// A bench has one input and one output bus (either may have 0 channels) of `capacity` frames per
// channel, each followed by kGuard guard samples; before every call the samples past the block are
// set to a pattern the plug-in must leave alone (a write out of bounds changes them). Every buffer
// is allocated by the constructor, because Play runs on the ProcessThread: between the plug-in's
// calls it only fills and reads memory it already has, and makes no system call.
//
// The input is generated per frame (deterministic; every sample differs from its neighbours), or is
// silence, non-finite numbers (NaN, +Inf, -Inf among ordinary samples) or denormals, as each block
// asks.
//
// Threads: construct on the main thread; Play from there (it runs its blocks on the ProcessThread).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/vst3/abi/Processor.h"
#include "tools/headless-host/validate/ProcessThread.h"

namespace zavro::host {

using namespace zavro::vst3;

enum class InputKind { Signal, Silence, NonFinite, Denormal };

// One process call as a host makes it.
struct Block {
  int32 frames = 512;
  InputKind input = InputKind::Signal;
  uint64 silentInputs = 0;   // Signal: these input channels are silent and flagged silent
  bool inPlace = false;      // the output channels are the input channels
  bool hasContext = true;    // processContext points at `context`, else null
  ProcessContext context{};
  int32 processMode = kRealtime;
  // Absent pieces.
  uint64 nullInputChannels = 0;   // channel pointers left null
  uint64 nullOutputChannels = 0;
  bool nullInputArray = false;    // the bus's channel pointer array is null
  bool nullOutputArray = false;
  bool noInputBus = false;        // numInputs 0
  bool noOutputBus = false;       // numOutputs 0
  IParameterChanges* inputChanges = nullptr;
  IParameterChanges* outputChanges = nullptr;
  // The audio thread flushes denormals to zero (FTZ and DAZ), as hosts commonly set it.
  bool flushDenormals = false;
};

// Where a problem was first seen.
struct Where {
  int64_t block = -1;  // index in the played blocks; -1: never seen
  int32 frames = 0;    // the block's frame count
  int channel = 0;
  int32 frame = 0;     // within the block (a guard sample: from the block's end)
  bool Seen() const { return block >= 0; }
};

struct PlayReport {
  int64_t calls = 0;
  int64_t refused = 0;         // calls answered something other than kResultOk
  Where firstRefused;
  tresult refusedWith = kResultOk;
  Where guard;                 // a guard sample changed: a write past the block
  bool guardOnInput = false;   // ... of an input buffer (else an output buffer)
  Where inputWritten;          // a separate input buffer changed
  Where notExact;              // an output sample differs from its input sample
  Where newNonFinite;          // a non-finite output sample whose input sample was finite
  Where silenceLie;            // an output flagged silent that is not all zeros
  Where threw;                 // process threw an exception

  // The problems, as sentences ("process wrote past the end of a 64-frame block (output 1, ...)").
  // Refusals count only when `refusalAllowed` is false for the block sizes played; inexact output
  // only when `passThrough`.
  std::vector<std::string> Problems(bool passThrough, bool refusalsAllowed = false) const;
};

class AudioBench {
 public:
  static constexpr int kGuard = 64;

  AudioBench(int inputChannels, int outputChannels, int32 capacity, bool sample64);
  ~AudioBench();
  AudioBench(const AudioBench&) = delete;
  AudioBench& operator=(const AudioBench&) = delete;

  int32 Capacity() const;
  // Runs `blocks` (frames <= Capacity()) through `processor` on `thread`, one call each.
  PlayReport Play(IAudioProcessor& processor, ProcessThread& thread, const std::vector<Block>& blocks);
  // Plays `blocks` on `thread` over and over (through them once at least) while `meanwhile` runs
  // on the calling thread; the audio stops after the round in which `meanwhile` returned.
  PlayReport PlayWhile(IAudioProcessor& processor, ProcessThread& thread, const std::vector<Block>& blocks,
                       const std::function<void()>& meanwhile);

  struct Impl;  // the buffers of one sample type (AudioBench.cpp)

 private:
  std::unique_ptr<Impl> impl_;
};

// `count` blocks of `frames` frames with a playing transport at `sampleRate` from the start (each
// block's context continues the previous one).
std::vector<Block> PlayingBlocks(const std::vector<int32>& sizes, double sampleRate);

}  // namespace zavro::host
