// FUnknown, IPluginBase and IComponent of the single component object.

#include "plugin/vst3/Vst3Component.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "plugin/framework/PlatformEditor.h"
#include "plugin/vst3/Guard.h"
#include "plugin/vst3/StreamIO.h"
#include "plugin/vst3/Strings.h"

namespace zavro::vst3 {
namespace {

// Components alive in this process: the editor's pre-started helper goes with the last one.
std::atomic<int> liveComponents{0};

}  // namespace

Vst3Component::Vst3Component(std::unique_ptr<framework::Instance> instance) : instance_(std::move(instance)) {
  liveComponents.fetch_add(1, std::memory_order_relaxed);
  instance_->SetAPI("VST3");
  // Hosts may process before (or without) announcing a set-up; give the framework buffers so that
  // every call it gets is covered, but no rate: the rate is unknown (0) until the host gives one.
  instance_->SetupProcessing(0, 1024, false);
  PublishConnections();
}

Vst3Component::~Vst3Component() {
  if (handler_ != nullptr) handler_->release();
  if (liveComponents.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Guarded(0, [] {
      framework::DropPrestartedEditor();
      return 0;
    });
  }
}

// ---- FUnknown ---------------------------------------------------------------------------------

tresult Vst3Component::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  if (SameUid(iid, FUnknown::kIid) || SameUid(iid, IPluginBase::kIid) || SameUid(iid, IComponent::kIid)) {
    *obj = static_cast<IComponent*>(this);
  } else if (SameUid(iid, IAudioProcessor::kIid)) {
    *obj = static_cast<IAudioProcessor*>(this);
  } else if (SameUid(iid, IEditController::kIid)) {
    *obj = static_cast<IEditController*>(this);
  } else if (SameUid(iid, IProcessContextRequirements::kIid)) {
    *obj = static_cast<IProcessContextRequirements*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 Vst3Component::addRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3Component::release() {
  const uint32 left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// ---- IPluginBase ------------------------------------------------------------------------------

tresult Vst3Component::initialize(FUnknown* context) {
  if (initialized_.load(std::memory_order_relaxed)) return kResultOk;
  return Guarded(kInternalError, [&] {
    std::string hostName;
    void* app = nullptr;
    // Hosts differ in how they say "no" (kResultFalse, or kResultOk with a null pointer).
    if (context != nullptr && context->queryInterface(IHostApplication::kIid.bytes, &app) == kResultOk &&
        app != nullptr) {
      auto* host = static_cast<IHostApplication*>(app);
      String128 name{};
      if (host->getName(name) == kResultOk) hostName = Utf16ToUtf8(name, std::size(name));
      host->release();
    }
    instance_->SetHost(hostName, "");
    instance_->StartIdle();
    initialized_.store(true, std::memory_order_release);
    return kResultOk;
  });
}

tresult Vst3Component::terminate() {
  if (!initialized_.load(std::memory_order_relaxed)) return kResultOk;
  initialized_.store(false, std::memory_order_release);
  instance_->StopIdle();
  if (handler_ != nullptr) {
    handler_->release();
    handler_ = nullptr;
  }
  return kResultOk;
}

// ---- IComponent -------------------------------------------------------------------------------

tresult Vst3Component::getControllerClassId(char* classId) {
  (void)classId;
  return kNotImplemented;  // the controller is this object
}

tresult Vst3Component::setIoMode(int32 mode) {
  (void)mode;
  return kResultOk;
}

int32 Vst3Component::getBusCount(int32 type, int32 dir) {
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult Vst3Component::getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = channels_.load(std::memory_order_relaxed);
  Utf8ToUtf16(bus.name, std::size(bus.name), dir == kInput ? "Input" : "Output");
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult Vst3Component::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) {
  (void)inInfo, (void)outInfo;
  return kNotImplemented;
}

tresult Vst3Component::activateBus(int32 type, int32 dir, int32 index, TBool state) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  (dir == kInput ? inputActive_ : outputActive_).store(state != 0, std::memory_order_relaxed);
  PublishConnections();
  return kResultOk;
}

tresult Vst3Component::setActive(TBool state) {
  if (state != 0 && !initialized_.load(std::memory_order_acquire)) return kNotInitialized;  // see setProcessing
  if (state != 0) instance_->HostActivated();
  return kResultOk;
}

tresult Vst3Component::setState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    std::vector<uint8_t> bytes;
    if (!ReadToEnd(*state, bytes, kMaxStateBytes)) return kResultFalse;
    return instance_->LoadState(bytes.data(), bytes.size()) ? kResultOk : kResultFalse;
  });
}

tresult Vst3Component::getState(IBStream* state) {
  if (state == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    const std::vector<uint8_t> bytes = instance_->SaveState();
    return WriteAll(*state, bytes.data(), bytes.size()) ? kResultOk : kResultFalse;
  });
}

void Vst3Component::PublishConnections() {
  const int n = channels_.load(std::memory_order_relaxed);
  instance_->SetChannelsConnected(inputActive_.load(std::memory_order_relaxed) ? n : 0,
                                  outputActive_.load(std::memory_order_relaxed) ? n : 0);
}

}  // namespace zavro::vst3
