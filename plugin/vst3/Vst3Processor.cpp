// IAudioProcessor and IProcessContextRequirements of the single component object.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/vst3/Guard.h"
#include "plugin/vst3/HostTransport.h"
#include "plugin/vst3/Vst3Component.h"

namespace zavro::vst3 {
namespace {

// The framework allocates its conversion buffers for the announced block size and cuts larger
// blocks into slices of it, so an absurd announcement is capped instead of being allocated.
constexpr int32 kMaxBufferedBlock = 16384;

template <typename Sample>
Sample** Channels(const AudioBusBuffers& bus);
template <>
float** Channels<float>(const AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** Channels<double>(const AudioBusBuffers& bus) { return bus.channelBuffers64; }

int ChannelsOf(SpeakerArrangement arrangement) {
  if (arrangement == kArrMono) return 1;
  if (arrangement == kArrStereo) return 2;
  return 0;
}

}  // namespace

tresult Vst3Component::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) {
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
  const int n = ChannelsOf(inputs[0]);
  if (n == 0 || outputs[0] != inputs[0]) return kResultFalse;
  return Guarded(kResultFalse, [&] {
    if (!instance_->AcceptsChannelIO(n, n)) return kResultFalse;
    channels_.store(n, std::memory_order_relaxed);
    PublishConnections();
    return kResultTrue;
  });
}

tresult Vst3Component::getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) {
  if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  arr = channels_.load(std::memory_order_relaxed) == 1 ? kArrMono : kArrStereo;
  return kResultOk;
}

tresult Vst3Component::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 Vst3Component::getLatencySamples() { return static_cast<uint32>(std::max(0, instance_->GetConfig().latency)); }

// The VST3 rule is that a host sets up only while the processor is inactive, but some hosts set up
// after setActive(1) and setProcessing(1) when they open a session, and give a track no buffers when
// the set-up is refused: the track would play silence. So a set-up is taken at any time; the
// framework swaps it in without stopping the audio thread (Instance.h).
tresult Vst3Component::setupProcessing(ProcessSetup& setup) {
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kResultFalse;
  if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0) || !std::isfinite(setup.sampleRate)) {
    return kInvalidArgument;
  }
  return Guarded(kOutOfMemory, [&] {
    return instance_->SetupProcessing(setup.sampleRate, std::min(setup.maxSamplesPerBlock, kMaxBufferedBlock),
                                      setup.processMode == kOffline)
               ? kResultOk
               : kResultFalse;
  });
}

// Before initialize the plug-in has no host yet and cannot be switched on; switching off what was
// never on is harmless (hosts' scanners do it).
tresult Vst3Component::setProcessing(TBool state) {
  if (state != 0 && !initialized_.load(std::memory_order_acquire)) return kNotInitialized;
  if (state != 0) instance_->HostActivated();
  return kResultOk;
}

tresult Vst3Component::process(ProcessData& data) {
  if (data.numSamples < 0) return kInvalidArgument;
  instance_->SetOffline(data.processMode == kOffline);
  if (data.symbolicSampleSize == kSample32) {
    ProcessBuses<float>(data);
  } else if (data.symbolicSampleSize == kSample64) {
    ProcessBuses<double>(data);
  } else {
    return kInvalidArgument;
  }
  return kResultOk;
}

// Real-time: only pointer arrays on the stack. Missing buses, null channel arrays and null
// channels reach the framework as absent channels; output channels beyond the current
// arrangement are zeroed.
template <typename Sample>
void Vst3Component::ProcessBuses(ProcessData& data) {
  const int n = channels_.load(std::memory_order_relaxed);
  const int frames = data.numSamples;
  const Sample* in[2] = {nullptr, nullptr};
  Sample* out[2] = {nullptr, nullptr};
  int nIn = 0;
  int nOut = 0;
  if (data.numInputs > 0 && data.inputs != nullptr) {
    const AudioBusBuffers& bus = data.inputs[0];
    if (Sample** ch = Channels<Sample>(bus); ch != nullptr) {
      nIn = std::clamp(bus.numChannels, 0, n);
      for (int c = 0; c < nIn; ++c) in[c] = ch[c];
    }
  }
  if (data.numOutputs > 0 && data.outputs != nullptr) {
    AudioBusBuffers& bus = data.outputs[0];
    if (Sample** ch = Channels<Sample>(bus); ch != nullptr) {
      nOut = std::clamp(bus.numChannels, 0, n);
      for (int c = 0; c < nOut; ++c) out[c] = ch[c];
      uint64 silent = 0;
      for (int c = nOut; c < bus.numChannels && c < 64; ++c) {
        if (ch[c] == nullptr) continue;
        if (frames > 0) std::memset(ch[c], 0, sizeof(Sample) * static_cast<size_t>(frames));
        silent |= uint64{1} << c;
      }
      bus.silenceFlags = silent;
    }
  }
  instance_->Process(in, nIn, out, nOut, frames, TransportFromContext(data.processContext));
}

// A host may stop calling a plug-in that reports no tail once its input falls silent. The silence
// would then be missing from prints and from the live stream, and a stop of the transport would go
// unseen; an infinite tail keeps the host calling.
uint32 Vst3Component::getTailSamples() { return kInfiniteTail; }

uint32 Vst3Component::getProcessContextRequirements() { return kTransportContextNeeds; }

}  // namespace zavro::vst3
