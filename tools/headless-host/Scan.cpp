#include "tools/headless-host/Scan.h"

#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Processor.h"
#include "tools/headless-host/HostObjects.h"

namespace zavro::host {
namespace {

void CountBuses(IComponent& component, int32 type, int32 dir, int& main, int& aux) {
  for (int32 i = 0; i < component.getBusCount(type, dir); ++i) {
    BusInfo bus{};
    if (component.getBusInfo(type, dir, i, bus) != kResultOk) continue;
    const int n = type == kAudio ? bus.channelCount : 1;
    (bus.busType == kMain ? main : aux) += n;
  }
}

// Creates, checks and releases one class; false with `error` set when Ardour would skip it.
bool ScanClass(BundleModule& module, HostContext& host, ScannedClass& out, std::string& error) {
  void* obj = nullptr;
  if (module.Factory().createInstance(out.info.cid.bytes, IComponent::kIid.bytes, &obj) != kResultOk ||
      obj == nullptr) {
    error = "createInstance failed";
    return false;
  }
  auto* component = static_cast<IComponent*>(obj);
  if (component->initialize(host.Unknown()) != kResultOk) {
    component->release();
    error = "initialize failed";
    return false;
  }
  void* p = nullptr;
  bool ok = component->queryInterface(IAudioProcessor::kIid.bytes, &p) == kResultOk && p != nullptr;
  auto* processor = static_cast<IAudioProcessor*>(p);
  if (!ok) {
    error = "no audio processor";
  } else if (processor->canProcessSampleSize(kSample32) != kResultOk) {
    ok = false;
    error = "no 32-bit processing";
  } else {
    int eventAux = 0;
    CountBuses(*component, kAudio, kInput, out.audioIn, out.auxIn);
    CountBuses(*component, kAudio, kOutput, out.audioOut, out.auxOut);
    CountBuses(*component, kEvent, kInput, out.eventIn, eventAux);
    CountBuses(*component, kEvent, kOutput, out.eventOut, eventAux);
    processor->setProcessing(0);
    component->setActive(0);
  }
  if (processor != nullptr) processor->release();
  component->terminate();
  component->release();
  return ok;
}

}  // namespace

ScanResult ScanBundle(const std::string& bundlePath, const std::string& hostName) {
  ScanResult r;
  std::unique_ptr<BundleModule> module = BundleModule::Open(bundlePath, r.error);
  if (!module) return r;
  if (!module->Describe(r.factory)) {
    r.error = "getFactoryInfo failed";
    return r;
  }
  HostContext host(hostName);
  for (ClassDescription& c : module->Classes()) {
    if (c.category != "Audio Module Class") continue;
    ScannedClass scanned;
    scanned.info = std::move(c);
    std::string why;
    if (ScanClass(*module, host, scanned, why)) {
      r.classes.push_back(std::move(scanned));
    } else {
      r.error = scanned.info.name + ": " + why;
    }
  }
  if (r.classes.empty()) {
    if (r.error.empty()) r.error = "no plug-ins in the module";
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace zavro::host
