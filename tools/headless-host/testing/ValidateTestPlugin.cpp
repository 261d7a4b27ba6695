#include "tools/headless-host/testing/ValidateTestPlugin.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/vst3/Strings.h"
#include "tools/headless-host/testing/PlantedFault.h"
#include "tools/headless-host/testing/ValidateTestView.h"

namespace zavro::testing {
namespace {

constexpr char kTag[4] = {'V', 'T', 'P', '1'};
constexpr int32 kStateSize = 12;

std::mutex processMutex;  // for the lock-in-process fault only

template <typename Sample>
Sample** Channels(AudioBusBuffers& bus);
template <>
float** Channels<float>(AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** Channels<double>(AudioBusBuffers& bus) { return bus.channelBuffers64; }

}  // namespace

ValidateTestPlugin::~ValidateTestPlugin() {
  if (handler_ != nullptr) handler_->release();
  if (context_ != nullptr) context_->release();
}

tresult ValidateTestPlugin::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (SameUid(iid, FUnknown::kIid) || SameUid(iid, IPluginBase::kIid) || SameUid(iid, IComponent::kIid)) {
    *obj = static_cast<IComponent*>(this);
  } else if (SameUid(iid, IAudioProcessor::kIid)) {
    *obj = static_cast<IAudioProcessor*>(this);
  } else if (SameUid(iid, IEditController::kIid)) {
    *obj = static_cast<IEditController*>(this);
  } else if (Planted(Fault::UnknownInterface)) {
    *obj = static_cast<IComponent*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 ValidateTestPlugin::release() {
  const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

tresult ValidateTestPlugin::initialize(FUnknown* context) {
  if (initialized_.load()) return kResultFalse;
  if (context != nullptr) context->addRef();
  context_ = context;
  initialized_.store(true);
  return kResultOk;
}

tresult ValidateTestPlugin::terminate() {
  if (context_ != nullptr) context_->release();
  context_ = nullptr;
  initialized_.store(false);
  setComponentHandler(nullptr);
  return kResultOk;
}

int32 ValidateTestPlugin::getBusCount(int32 type, int32 dir) {
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult ValidateTestPlugin::getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  bus = BusInfo{};
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = channels_.load();
  Utf8ToUtf16(bus.name, std::size(bus.name), dir == kInput ? "In" : "Out");
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult ValidateTestPlugin::activateBus(int32 type, int32 dir, int32 index, TBool) {
  return type == kAudio && (dir == kInput || dir == kOutput) && index == 0 ? kResultOk : kInvalidArgument;
}

tresult ValidateTestPlugin::setActive(TBool state) {
  if (state != 0 && !initialized_.load() && !Planted(Fault::AcceptBeforeInitialize)) return kNotInitialized;
  active_.store(state != 0);
  return kResultOk;
}

tresult ValidateTestPlugin::setProcessing(TBool state) {
  return state != 0 && !initialized_.load() ? kNotInitialized : kResultOk;
}

tresult ValidateTestPlugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                               int32 numOuts) {
  if (Planted(Fault::WrongArrangement)) return kResultTrue;
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr || inputs[0] != outputs[0]) return kResultFalse;
  if (inputs[0] != kArrMono && inputs[0] != kArrStereo) return kResultFalse;
  channels_.store(inputs[0] == kArrMono ? 1 : 2);
  return kResultTrue;
}

tresult ValidateTestPlugin::getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) {
  if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  arr = channels_.load() == 1 ? kArrMono : kArrStereo;
  return kResultOk;
}

tresult ValidateTestPlugin::setupProcessing(ProcessSetup& setup) {
  if (Planted(Fault::RefuseSetupWhileActive) && active_.load()) return kResultFalse;
  if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0)) return kInvalidArgument;
  maxBlock_.store(setup.maxSamplesPerBlock);
  return kResultOk;
}

tresult ValidateTestPlugin::process(ProcessData& data) {
  if (data.numSamples < 0) return kInvalidArgument;
  if (Planted(Fault::AllocateInProcess)) {
    std::vector<float> scratch(static_cast<size_t>(data.numSamples) + 1);
    volatile float sink = scratch[0];
    (void)sink;
  }
  std::unique_lock<std::mutex> lock;
  if (Planted(Fault::LockInProcess)) lock = std::unique_lock<std::mutex>(processMutex);
  if (Planted(Fault::SleepInProcess)) std::this_thread::sleep_for(std::chrono::microseconds(1));
  if (Planted(Fault::WriteInProcess)) (void)!::write(-1, "", 0);
  if (Planted(Fault::SyscallInProcess)) ::syscall(SYS_getppid);
  if (data.symbolicSampleSize == kSample32) {
    Halve<float>(data);
  } else if (data.symbolicSampleSize == kSample64) {
    Halve<double>(data);
  } else {
    return kInvalidArgument;
  }
  return kResultOk;
}

// Real-time: no allocation, no lock. Output channels without an input channel are silent.
template <typename Sample>
void ValidateTestPlugin::Halve(ProcessData& data) {
  if (data.numOutputs < 1 || data.outputs == nullptr) return;
  AudioBusBuffers& out = data.outputs[0];
  Sample** outs = Channels<Sample>(out);
  if (outs == nullptr) return;
  AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
  Sample** ins = in != nullptr ? Channels<Sample>(*in) : nullptr;
  const auto gain = static_cast<Sample>(gain_.load(std::memory_order_relaxed));
  const int32 n = data.numSamples;
  uint64 silent = 0;
  for (int32 c = 0; c < out.numChannels; ++c) {
    Sample* o = outs[c];
    if (o == nullptr) continue;
    const Sample* i = (ins != nullptr && c < in->numChannels) ? ins[c] : nullptr;
    if (i == nullptr) {
      std::fill(o, o + n, Sample(0));
      if (c < 64) silent |= uint64{1} << c;
      continue;
    }
    for (int32 k = 0; k < n; ++k) o[k] = i[k] * gain;
    if (c < 64 && ((in->silenceFlags >> c) & 1)) silent |= uint64{1} << c;
    if (Planted(Fault::WritePastBlock) && n < maxBlock_.load(std::memory_order_relaxed)) o[n] = Sample(1);
  }
  out.silenceFlags = silent;
}

tresult ValidateTestPlugin::setState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  while (Planted(Fault::HangInSetState)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  char bytes[kStateSize + 1] = {};
  int32 got = 0;
  int32 total = 0;
  // Streams may deliver fewer bytes than asked; one byte more than the state tells a longer stream.
  while (total < kStateSize + 1 && state->read(bytes + total, kStateSize + 1 - total, &got) == kResultOk && got > 0) {
    total += got;
  }
  double gain = 0;
  std::memcpy(&gain, bytes + 4, sizeof gain);
  if (total != kStateSize || std::memcmp(bytes, kTag, 4) != 0 || !std::isfinite(gain)) return kResultFalse;
  if (Planted(Fault::StateDrift)) gain += 1e-9;
  gain_.store(gain);
  return kResultOk;
}

tresult ValidateTestPlugin::getState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  char bytes[kStateSize];
  std::memcpy(bytes, kTag, 4);
  const double gain = gain_.load();
  std::memcpy(bytes + 4, &gain, sizeof gain);
  int32 written = 0;
  return state->write(bytes, kStateSize, &written) == kResultOk && written == kStateSize ? kResultOk : kResultFalse;
}

tresult ValidateTestPlugin::setComponentHandler(IComponentHandler* handler) {
  if (handler == handler_) return kResultOk;
  if (handler != nullptr) handler->addRef();
  if (handler_ != nullptr) handler_->release();
  handler_ = handler;
  return kResultOk;
}

IPlugView* ValidateTestPlugin::createView(const char* name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  return new ValidateTestView();
}

}  // namespace zavro::testing
