#include "plugin/vst3/Vst3Factory.h"

#include <memory>
#include <string>

#include "plugin/framework/Instance.h"
#include "plugin/framework/Plugin.h"
#include "plugin/vst3/BundlePath.h"
#include "plugin/vst3/ClassInfo.h"
#include "plugin/vst3/Guard.h"
#include "plugin/vst3/Vst3Component.h"

namespace zavro::vst3 {

Vst3Factory& Vst3Factory::Get() {
  static Vst3Factory factory;
  return factory;
}

Vst3Factory::Vst3Factory() : config_(framework::PluginConfig()), classId_(ClassIdFor(config_)) {}

tresult Vst3Factory::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  if (!SameUid(iid, FUnknown::kIid) && !SameUid(iid, IPluginFactory::kIid) && !SameUid(iid, IPluginFactory2::kIid) &&
      !SameUid(iid, IPluginFactory3::kIid)) {
    return kNoInterface;
  }
  *obj = static_cast<IPluginFactory3*>(this);
  addRef();
  return kResultOk;
}

uint32 Vst3Factory::addRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 Vst3Factory::release() {
  uint32 count = refCount_.load(std::memory_order_relaxed);
  // An unbalanced release from a host must not wrap the count around.
  while (count > 0 && !refCount_.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
  }
  return count > 0 ? count - 1 : 0;
}

tresult Vst3Factory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  FillFactoryInfo(config_, *info);
  return kResultOk;
}

int32 Vst3Factory::countClasses() { return 1; }

tresult Vst3Factory::getClassInfo(int32 index, PClassInfo* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  FillClassInfo(config_, *info);
  return kResultOk;
}

tresult Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    FillClassInfo2(config_, *info);
    return kResultOk;
  });
}

tresult Vst3Factory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  return Guarded(kInternalError, [&] {
    FillClassInfoW(config_, *info);
    return kResultOk;
  });
}

tresult Vst3Factory::createInstance(const char* cid, const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || iid == nullptr) return kInvalidArgument;
  if (!SameUid(cid, classId_)) return kNoInterface;
  return Guarded(kOutOfMemory, [&] {
    static const std::string bundle = ThisModuleBundleFolder();
    framework::InstanceInfo info;
    info.bundlePath = bundle;
    auto instance = std::make_unique<framework::Instance>(info);
    if (!instance->Valid()) return kInternalError;
    Vst3Component* component = NewComponent(std::move(instance));
    const tresult asked = component->queryInterface(iid, obj);
    component->release();  // the creation reference; the host's is the queried one
    return asked == kResultOk ? kResultOk : kNoInterface;
  });
}

tresult Vst3Factory::setHostContext(FUnknown* context) {
  (void)context;
  return kResultOk;
}

}  // namespace zavro::vst3
