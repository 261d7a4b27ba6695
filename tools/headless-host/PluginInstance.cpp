#include "tools/headless-host/PluginInstance.h"

namespace zavro::host {
namespace {

template <typename Interface>
Interface* Query(FUnknown* object) {
  void* p = nullptr;
  if (object->queryInterface(Interface::kIid.bytes, &p) != kResultOk) return nullptr;
  return static_cast<Interface*>(p);
}

}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::Create(BundleModule& module, const Uid& cid, HostContext& host,
                                                       std::string& error) {
  std::unique_ptr<PluginInstance> p(new PluginInstance());
  void* obj = nullptr;
  if (module.Factory().createInstance(cid.bytes, IComponent::kIid.bytes, &obj) != kResultOk || obj == nullptr) {
    error = "createInstance failed";
    p->tornDown_ = true;
    return nullptr;
  }
  p->component_ = static_cast<IComponent*>(obj);
  if (p->component_->initialize(host.Unknown()) != kResultOk) {
    error = "initialize failed";
    p->component_->release();  // hosts release without terminate then
    p->component_ = nullptr;
    p->tornDown_ = true;
    return nullptr;
  }
  p->controller_ = Query<IEditController>(p->component_);
  if (p->controller_ == nullptr) {
    error = "the component is no edit controller";
    return nullptr;
  }
  p->controller_->initialize(host.Unknown());  // the same object again; Ardour ignores the result
  if (p->controller_->setComponentHandler(&p->handler_) != kResultOk) {
    error = "setComponentHandler failed";
    return nullptr;
  }
  p->processor_ = Query<IAudioProcessor>(p->component_);
  if (p->processor_ == nullptr) {
    error = "the component is no audio processor";
    return nullptr;
  }
  p->hooks_ = Query<IZavroTestHooks>(p->component_);
  p->channels_ = p->BusChannels(kInput);
  p->BusChannels(kOutput);
  p->controller_->getParameterCount();
  std::vector<uint8_t> state;
  if (p->SaveState(state)) {
    MemoryStream stream(state);
    p->controller_->setComponentState(&stream);
  }
  return p;
}

int32 PluginInstance::BusChannels(int32 dir) {
  int32 channels = 0;
  for (int32 i = 0; i < component_->getBusCount(kAudio, dir); ++i) {
    BusInfo bus{};
    if (component_->getBusInfo(kAudio, dir, i, bus) == kResultOk && bus.busType == kMain) channels += bus.channelCount;
  }
  return channels;
}

PluginInstance::~PluginInstance() { Teardown(); }

bool PluginInstance::Start(const ProcessConfig& config, std::string& error) {
  config_ = config;
  if (processor_->canProcessSampleSize(config.sample64 ? kSample64 : kSample32) != kResultOk) {
    error = "the sample size is not supported";
    return false;
  }
  ProcessSetup setup{config.offline ? kOffline : kRealtime, config.sample64 ? kSample64 : kSample32, config.maxBlock,
                     config.sampleRate};
  if (processor_->setupProcessing(setup) != kResultOk) {
    error = "setupProcessing failed";
    return false;
  }
  component_->activateBus(kAudio, kInput, 0, 1);
  component_->activateBus(kAudio, kOutput, 0, 1);
  SpeakerArrangement in = config.channels == 1 ? kArrMono : kArrStereo;
  SpeakerArrangement out = in;
  channelsAccepted_ = processor_->setBusArrangements(&in, 1, &out, 1) == kResultTrue;
  channels_ = BusChannels(kInput);
  if (component_->setActive(1) != kResultOk) {
    error = "setActive failed";
    return false;
  }
  const tresult processing = processor_->setProcessing(1);
  if (processing != kResultOk && processing != kNotImplemented) {
    error = "setProcessing failed";
    return false;
  }
  started_ = true;
  return true;
}

void PluginInstance::Stop() {
  if (!started_) return;
  processor_->setProcessing(0);
  component_->setActive(0);
  started_ = false;
}

void PluginInstance::Teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  Stop();
  if (hooks_ != nullptr) hooks_->release();
  if (processor_ != nullptr) processor_->release();
  if (controller_ != nullptr) {
    controller_->setComponentHandler(nullptr);
    controller_->terminate();
    controller_->release();
  }
  if (component_ != nullptr) {
    component_->terminate();
    component_->release();
  }
  hooks_ = nullptr;
  processor_ = nullptr;
  controller_ = nullptr;
  component_ = nullptr;
}

bool PluginInstance::SaveState(std::vector<uint8_t>& out, int offset) {
  MemoryStream stream(std::vector<uint8_t>(static_cast<size_t>(offset), 0));
  stream.SetPosition(offset);
  if (component_->getState(&stream) != kResultOk) return false;
  out.assign(stream.Bytes().begin() + offset, stream.Bytes().end());
  return true;
}

tresult PluginInstance::LoadState(const std::vector<uint8_t>& bytes, int32 maxTransfer) {
  MemoryStream stream(bytes);
  stream.SetMaxTransfer(maxTransfer);
  const tresult result = component_->setState(&stream);
  if (result == kResultOk) {
    MemoryStream again(bytes);
    controller_->setComponentState(&again);
  }
  return result;
}

}  // namespace zavro::host
