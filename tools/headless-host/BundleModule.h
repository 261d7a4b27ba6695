#pragma once
// A VST3 bundle loaded the way a DAW loads it, through its exported entry points only:
//   dlopen(NAME.vst3/Contents/x86_64-linux/NAME.so, RTLD_LOCAL | RTLD_LAZY), look up
//   ModuleEntry, ModuleExit and GetPluginFactory, ModuleEntry(handle), GetPluginFactory();
// and unloaded in the same order hosts use: factory->release(), ModuleExit(), dlclose.
//
// Threads: the host's main thread.

#include <memory>
#include <string>
#include <vector>

#include "plugin/vst3/abi/Factory.h"

namespace zavro::host {

using namespace zavro::vst3;

struct FactoryDescription {
  std::string vendor, url, email;
  int32 flags = 0;
};

// One class as getClassInfo and getClassInfo2 describe it.
struct ClassDescription {
  Uid cid{};
  int32 cardinality = 0;
  std::string category, name;
  bool hasInfo2 = false;  // getClassInfo2 answered
  uint32 classFlags = 0;
  std::string subCategories, vendor, version, sdkVersion;
};

class BundleModule {
 public:
  // The module path inside a bundle folder: B/Contents/x86_64-linux/<B's name without .vst3>.so.
  static std::string ModulePathOf(const std::string& bundlePath);

  // Loads the bundle; null with `error` set when a step fails.
  static std::unique_ptr<BundleModule> Open(const std::string& bundlePath, std::string& error);
  ~BundleModule();
  BundleModule(const BundleModule&) = delete;
  BundleModule& operator=(const BundleModule&) = delete;

  IPluginFactory& Factory() { return *factory_; }
  // The factory's newer interfaces, or null when it does not answer them.
  IPluginFactory2* Factory2() { return factory2_; }
  IPluginFactory3* Factory3() { return factory3_; }
  void* Handle() const { return handle_; }

  // getFactoryInfo; false when it does not answer kResultOk.
  bool Describe(FactoryDescription& out);
  // getClassInfo (and getClassInfo2 when present) for every class that answers kResultOk.
  std::vector<ClassDescription> Classes();

 private:
  BundleModule() = default;

  void* handle_ = nullptr;
  ModuleExitProc exit_ = nullptr;
  IPluginFactory* factory_ = nullptr;
  IPluginFactory2* factory2_ = nullptr;
  IPluginFactory3* factory3_ = nullptr;
};

}  // namespace zavro::host
