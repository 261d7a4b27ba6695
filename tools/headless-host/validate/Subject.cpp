#include "tools/headless-host/validate/Subject.h"

#include "tools/headless-host/HostObjects.h"

namespace zavro::host {

std::string ResultName(tresult r) {
  switch (r) {
    case kNoInterface: return "kNoInterface";
    case kResultOk: return "kResultOk";
    case kResultFalse: return "kResultFalse";
    case kInvalidArgument: return "kInvalidArgument";
    case kNotImplemented: return "kNotImplemented";
    case kInternalError: return "kInternalError";
    case kNotInitialized: return "kNotInitialized";
    case kOutOfMemory: return "kOutOfMemory";
    default: return std::to_string(r);
  }
}

std::unique_ptr<Subject> Subject::Create(IPluginFactory& factory, const Uid& cid, std::string& error) {
  std::unique_ptr<Subject> s(new Subject());
  s->factory_ = &factory;
  void* obj = nullptr;
  const tresult r = factory.createInstance(cid.bytes, IComponent::kIid.bytes, &obj);
  if (r != kResultOk || obj == nullptr) {
    error = "createInstance(IComponent) answered " + ResultName(r);
    s->destroyed_ = true;
    return nullptr;
  }
  s->component_ = static_cast<IComponent*>(obj);
  return s;
}

Subject::~Subject() { Destroy(); }

bool Subject::Initialize(FUnknown* context, IComponentHandler* handler, std::string& error) {
  const tresult r = component_->initialize(context);
  if (r != kResultOk) {
    error = "initialize answered " + ResultName(r);
    return false;
  }
  componentInitialized_ = true;
  controller_ = QueryInterface<IEditController>(component_);
  if (controller_ == nullptr) {
    char cid[16] = {};
    void* obj = nullptr;
    if (component_->getControllerClassId(cid) != kResultOk ||
        factory_->createInstance(cid, IEditController::kIid.bytes, &obj) != kResultOk || obj == nullptr) {
      error = "no edit controller: the component is none and names no class that makes one";
      return false;
    }
    controller_ = static_cast<IEditController*>(obj);
    separate_ = true;
    if (controller_->initialize(context) != kResultOk) {
      error = "the controller's initialize failed";
      return false;
    }
    std::vector<uint8_t> state;
    if (SaveState(state)) {
      MemoryStream stream(state);
      controller_->setComponentState(&stream);
    }
  }
  if (handler != nullptr && controller_->setComponentHandler(handler) != kResultOk) {
    error = "setComponentHandler did not answer kResultOk";
    return false;
  }
  processor_ = QueryInterface<IAudioProcessor>(component_);
  if (processor_ == nullptr) {
    error = "the component is no audio processor";
    return false;
  }
  return true;
}

bool Subject::Start(const Setup& setup, std::string& error) {
  ProcessSetup s = setup.ToVst3();
  tresult r = processor_->setupProcessing(s);
  if (r != kResultOk) {
    error = "setupProcessing answered " + ResultName(r);
    return false;
  }
  setup_ = setup;
  for (int32 dir : {kInput, kOutput}) {
    if (component_->getBusCount(kAudio, dir) > 0) component_->activateBus(kAudio, dir, 0, 1);
  }
  if ((r = component_->setActive(1)) != kResultOk) {
    error = "setActive(1) answered " + ResultName(r);
    return false;
  }
  started_ = true;
  r = processor_->setProcessing(1);
  if (r != kResultOk && r != kNotImplemented) {
    error = "setProcessing(1) answered " + ResultName(r);
    return false;
  }
  return true;
}

void Subject::Stop() {
  if (!started_) return;
  processor_->setProcessing(0);
  component_->setActive(0);
  started_ = false;
}

uint32 Subject::Destroy() {
  if (destroyed_) return 0;
  destroyed_ = true;
  Stop();
  if (processor_ != nullptr) processor_->release();
  if (controller_ != nullptr) {
    controller_->setComponentHandler(nullptr);
    if (separate_) controller_->terminate();
    controller_->release();
  }
  uint32 last = 0;
  if (component_ != nullptr) {
    if (componentInitialized_) component_->terminate();
    last = component_->release();
  }
  processor_ = nullptr;
  controller_ = nullptr;
  component_ = nullptr;
  return last;
}

int Subject::Channels(int32 dir) {
  for (int32 i = 0; i < component_->getBusCount(kAudio, dir); ++i) {
    BusInfo bus{};
    if (component_->getBusInfo(kAudio, dir, i, bus) == kResultOk && bus.busType == kMain) return bus.channelCount;
  }
  return 0;
}

bool Subject::SaveState(std::vector<uint8_t>& out) {
  MemoryStream stream;
  if (component_->getState(&stream) != kResultOk) return false;
  out = stream.Bytes();
  return true;
}

tresult Subject::LoadState(const std::vector<uint8_t>& bytes, int32 maxTransfer) {
  MemoryStream stream(bytes);
  stream.SetMaxTransfer(maxTransfer);
  return component_->setState(&stream);
}

}  // namespace zavro::host
