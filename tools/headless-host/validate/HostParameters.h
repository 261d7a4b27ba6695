#pragma once
// The parameter changes a host passes with each process call, here always without points: the
// validator changes no parameter, but hosts pass these objects (notably in the calls that only flush
// parameters) and a plug-in must take them. addParameterData gives no queue (no room), which a
// plug-in must accept too. Reference counts only record what the plug-in took.
//
// Threads: any (the process thread reads it).

#include <atomic>

#include "plugin/vst3/abi/Processor.h"

namespace zavro::host {

class EmptyParameterChanges final : public vst3::IParameterChanges {
 public:
  int HeldReferences() const { return refs_.load(); }

  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override { return static_cast<vst3::uint32>(++refs_); }
  vst3::uint32 release() override { return static_cast<vst3::uint32>(--refs_); }
  vst3::int32 getParameterCount() override { return 0; }
  vst3::IParamValueQueue* getParameterData(vst3::int32) override { return nullptr; }
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID&, vst3::int32& index) override {
    index = -1;
    return nullptr;
  }

 private:
  std::atomic<int> refs_{0};
};

inline vst3::tresult EmptyParameterChanges::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return vst3::kInvalidArgument;
  *obj = nullptr;
  if (!vst3::SameUid(iid, vst3::FUnknown::kIid) && !vst3::SameUid(iid, vst3::IParameterChanges::kIid)) {
    return vst3::kNoInterface;
  }
  *obj = static_cast<vst3::IParameterChanges*>(this);
  addRef();
  return vst3::kResultOk;
}

}  // namespace zavro::host
