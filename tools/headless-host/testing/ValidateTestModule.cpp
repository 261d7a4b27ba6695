// The test plug-in's factory and the module's three entry points.

#include <atomic>
#include <cstring>
#include <iterator>

#include "plugin/vst3/Strings.h"
#include "plugin/vst3/abi/Factory.h"
#include "tools/headless-host/testing/PlantedFault.h"
#include "tools/headless-host/testing/ValidateTestPlugin.h"

namespace zavro::testing {
namespace {

constexpr char kName[] = "ZAVRO Validate Test Plug-in";

class Factory final : public IPluginFactory3 {
 public:
  tresult queryInterface(const char* iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!SameUid(iid, FUnknown::kIid) && !SameUid(iid, IPluginFactory::kIid) && !SameUid(iid, IPluginFactory2::kIid) &&
        !SameUid(iid, IPluginFactory3::kIid)) {
      return kNoInterface;
    }
    *obj = static_cast<IPluginFactory3*>(this);
    addRef();
    return kResultOk;
  }
  // A process-wide object: its count only records the references handed out.
  uint32 addRef() override { return ++refs_; }
  uint32 release() override { return refs_ > 0 ? --refs_ : 0; }

  tresult getFactoryInfo(PFactoryInfo* info) override {
    if (info == nullptr) return kInvalidArgument;
    *info = PFactoryInfo{};
    CopyToField(info->vendor, sizeof info->vendor, "ZAVRO tests");
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }
  int32 countClasses() override { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    *info = PClassInfo{};
    std::memcpy(info->cid, ValidateTestPlugin::kClassId.bytes, 16);
    info->cardinality = kManyInstances;
    CopyToField(info->category, sizeof info->category, "Audio Module Class");
    CopyToField(info->name, sizeof info->name, kName);
    return kResultOk;
  }
  tresult createInstance(const char* cid, const char* iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!SameUid(cid, ValidateTestPlugin::kClassId)) return kNoInterface;
    auto* plugin = new ValidateTestPlugin();
    const tresult r = plugin->queryInterface(iid, obj);
    if (!Planted(Fault::LeakReference)) plugin->release();  // the creation reference
    return r;
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    *info = PClassInfo2{};
    PClassInfo base{};
    getClassInfo(0, &base);
    std::memcpy(info, &base, sizeof base);
    info->classFlags = PClassInfo2::kSimpleModeSupported;
    CopyToField(info->subCategories, sizeof info->subCategories, "Fx");
    CopyToField(info->version, sizeof info->version, "1.0.0");
    CopyToField(info->sdkVersion, sizeof info->sdkVersion, "VST 3.8.1");
    return kResultOk;
  }
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    PClassInfo2 two{};
    getClassInfo2(0, &two);
    *info = PClassInfoW{};
    std::memcpy(info->cid, two.cid, 16);
    info->cardinality = two.cardinality;
    std::memcpy(info->category, two.category, sizeof info->category);
    Utf8ToUtf16(info->name, std::size(info->name), kName);
    info->classFlags = two.classFlags;
    std::memcpy(info->subCategories, two.subCategories, sizeof info->subCategories);
    Utf8ToUtf16(info->version, std::size(info->version), two.version);
    Utf8ToUtf16(info->sdkVersion, std::size(info->sdkVersion), two.sdkVersion);
    return kResultOk;
  }
  tresult setHostContext(FUnknown*) override { return kResultOk; }

 private:
  std::atomic<uint32> refs_{0};
};

Factory factory;

}  // namespace
}  // namespace zavro::testing

#define ZAVRO_EXPORT extern "C" __attribute__((visibility("default")))

ZAVRO_EXPORT bool ModuleEntry(void*) {
  zavro::testing::PlantedFault();  // read the environment now, not inside a host's callback
  return true;
}

ZAVRO_EXPORT bool ModuleExit() { return true; }

ZAVRO_EXPORT zavro::vst3::IPluginFactory* GetPluginFactory() {
  zavro::testing::factory.addRef();
  return &zavro::testing::factory;
}
