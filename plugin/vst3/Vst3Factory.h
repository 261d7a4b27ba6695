#pragma once
// The module's factory: one process-wide object describing and creating the one class. Its class
// information is built once, from the product's configuration, the first time a host asks for the
// factory.
//
// Threads: hosts call it from their main thread (scanners from their own process); the reference
// count is atomic and creating instances is serialised by the framework's MakePlug.

#include <atomic>

#include "plugin/framework/Config.h"
#include "plugin/vst3/abi/Factory.h"

namespace zavro::vst3 {

class Vst3Factory final : public IPluginFactory3 {
 public:
  // The process-wide factory. It lives as long as the module: a release to zero does not delete
  // it, so every GetPluginFactory may hand it out again.
  static Vst3Factory& Get();

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  tresult getFactoryInfo(PFactoryInfo* info) override;
  int32 countClasses() override;
  tresult getClassInfo(int32 index, PClassInfo* info) override;
  // Creates a Vst3Component answering `iid`; kNoInterface for another class id or interface.
  tresult createInstance(const char* cid, const char* iid, void** obj) override;
  tresult getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  // The plug-in needs nothing from the factory's host context, so it does not keep it.
  tresult setHostContext(FUnknown* context) override;

 private:
  Vst3Factory();

  const framework::Config config_;
  const Uid classId_;
  std::atomic<uint32> refCount_{0};
};

}  // namespace zavro::vst3
