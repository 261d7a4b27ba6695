#pragma once
// The validator's test plug-in: a small, correct single-component VST3 effect that halves its input
// (so that it is no pass-through), with mono->mono and stereo->stereo buses, a 12-byte state (the
// tag "VTP1" and the gain as a little-endian double) and an editor view that draws nothing. In a
// process whose ZAVRO_VALIDATE_FAULT names a fault (PlantedFault.h) it carries that one fault.
// It is built only as a test bundle (build/<preset>/testing/ValidateTestPlugin.vst3); nothing of
// ZAVRO is in it.
//
// Threads: as a host calls a plug-in; process on the audio thread (real-time unless a fault says
// otherwise), everything else on the main thread.

#include <atomic>

#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Controller.h"
#include "plugin/vst3/abi/Processor.h"

namespace zavro::testing {

using namespace zavro::vst3;

class ValidateTestPlugin final : public IComponent, public IAudioProcessor, public IEditController {
 public:
  static constexpr Uid kClassId = MakeUid(0x5A415652, 0x4F56414C, 0x49444154, 0x45544553);  // "ZAVROVALIDATETES"

  ValidateTestPlugin() = default;

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32 release() override;

  tresult initialize(FUnknown* context) override;
  tresult terminate() override;

  tresult getControllerClassId(char*) override { return kNotImplemented; }
  tresult setIoMode(int32) override { return kResultOk; }
  int32 getBusCount(int32 type, int32 dir) override;
  tresult getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) override;
  tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
  tresult activateBus(int32 type, int32 dir, int32 index, TBool state) override;
  tresult setActive(TBool state) override;
  tresult setState(IBStream* state) override;
  tresult getState(IBStream* state) override;

  tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                             int32 numOuts) override;
  tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) override;
  tresult canProcessSampleSize(int32 size) override { return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse; }
  uint32 getLatencySamples() override { return 0; }
  tresult setupProcessing(ProcessSetup& setup) override;
  tresult setProcessing(TBool state) override;
  tresult process(ProcessData& data) override;
  uint32 getTailSamples() override { return kNoTail; }

  tresult setComponentState(IBStream*) override { return kResultOk; }
  tresult setControllerState(IBStream*) override { return kNotImplemented; }
  tresult getControllerState(IBStream*) override { return kNotImplemented; }
  int32 getParameterCount() override { return 0; }
  tresult getParameterInfo(int32, ParameterInfo&) override { return kInvalidArgument; }
  tresult getParamStringByValue(ParamID, ParamValue, char16*) override { return kInvalidArgument; }
  tresult getParamValueByString(ParamID, char16*, ParamValue&) override { return kInvalidArgument; }
  ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
  ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
  ParamValue getParamNormalized(ParamID) override { return 0; }
  tresult setParamNormalized(ParamID, ParamValue) override { return kInvalidArgument; }
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(const char* name) override;

 private:
  ~ValidateTestPlugin();
  template <typename Sample>
  void Halve(ProcessData& data);

  std::atomic<uint32> refs_{1};
  std::atomic<bool> initialized_{false};
  FUnknown* context_ = nullptr;             // one reference held while initialised
  IComponentHandler* handler_ = nullptr;    // one reference held
  std::atomic<bool> active_{false};
  std::atomic<int> channels_{2};
  std::atomic<int32> maxBlock_{1024};
  std::atomic<double> gain_{0.5};
};

}  // namespace zavro::testing
