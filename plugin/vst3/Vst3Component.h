#pragma once
// The single component object a host creates: processor (IComponent + IAudioProcessor) and edit
// controller (IEditController) at once, with 0 parameters and the web-view editor
// (Vst3EditorView.h). It adapts VST3 calls onto one framework::Instance and never sees the
// product's class.
//
// The interface methods are thin forwarders, defined by interface in Vst3Component.cpp
// (FUnknown, IPluginBase, IComponent), Vst3Processor.cpp (IAudioProcessor,
// IProcessContextRequirements) and Vst3Controller.cpp (IEditController). None lets an exception
// out: the host is not prepared for one.
//
// The factory makes each one through NewComponent, of which every bundle links one definition:
// the shipped bundle this class as it is (NewComponent.cpp), the test bundle a subclass that also
// answers our test hooks (testing/Vst3TestComponent.h).
//
// Threads (as hosts call them):
// - host main thread: everything but the two rows below; getState/setState may overlap process.
// - audio thread, real-time: process. Ardour also calls setProcessing, setActive, activateBus and
//   setBusArrangements from it when connections change, so those only store atomics.
// - any thread: queryInterface, addRef, release.
//
// Buses: one main audio input and one main audio output, stereo by default; mono->mono and
// stereo->stereo are accepted. A bus that the host deactivates counts as unconnected.
//
// Lifecycle: initialize and terminate may each be called twice (the same object is reached as
// component and as controller, and hosts initialise both); only the first call of each acts.
// setActive(1) and setProcessing(1) before initialize are refused (kNotInitialized). A set-up is
// accepted in any state, also while active (see setupProcessing).
// initialize starts the framework's idle timer and terminate stops it, but the timer ticks (and
// the plug-in links to the desktop app) only from the first setActive(1) or setProcessing(1): a
// host's scanner initialises and terminates without activating, and must not reach the app.

#include <atomic>
#include <memory>

#include "plugin/framework/Instance.h"
#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Controller.h"
#include "plugin/vst3/abi/Processor.h"

namespace zavro::vst3 {

class Vst3Component : public IComponent,
                      public IAudioProcessor,
                      public IEditController,
                      public IProcessContextRequirements {
 public:
  // Main thread. Owns `instance`, which must be Valid().
  explicit Vst3Component(std::unique_ptr<framework::Instance> instance);
  virtual ~Vst3Component();  // the last release deletes the object made by NewComponent
  Vst3Component(const Vst3Component&) = delete;
  Vst3Component& operator=(const Vst3Component&) = delete;

  // ---- FUnknown (any thread) ----
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  // ---- IPluginBase (main thread) ----
  tresult initialize(FUnknown* context) override;
  tresult terminate() override;

  // ---- IComponent ----
  tresult getControllerClassId(char* classId) override;
  tresult setIoMode(int32 mode) override;
  int32 getBusCount(int32 type, int32 dir) override;
  tresult getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) override;
  tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
  tresult activateBus(int32 type, int32 dir, int32 index, TBool state) override;
  tresult setActive(TBool state) override;
  tresult setState(IBStream* state) override;  // may run while the audio thread processes
  tresult getState(IBStream* state) override;

  // ---- IAudioProcessor ----
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                             int32 numOuts) override;
  tresult getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) override;
  tresult canProcessSampleSize(int32 symbolicSampleSize) override;
  uint32 getLatencySamples() override;
  tresult setupProcessing(ProcessSetup& setup) override;
  tresult setProcessing(TBool state) override;
  tresult process(ProcessData& data) override;  // audio thread, real-time
  uint32 getTailSamples() override;

  // ---- IProcessContextRequirements ----
  uint32 getProcessContextRequirements() override;

  // ---- IEditController ----
  tresult setComponentState(IBStream* state) override;
  tresult setControllerState(IBStream* state) override;
  tresult getControllerState(IBStream* state) override;
  int32 getParameterCount() override;
  tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
  tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) override;
  tresult getParamValueByString(ParamID id, char16* string, ParamValue& valueNormalized) override;
  ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
  ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
  ParamValue getParamNormalized(ParamID id) override;
  tresult setParamNormalized(ParamID id, ParamValue value) override;
  tresult setComponentHandler(IComponentHandler* handler) override;
  IPlugView* createView(const char* name) override;

 protected:
  framework::Instance& GetInstance() { return *instance_; }

 private:
  // Tells the framework how many channels are connected on each side.
  void PublishConnections();
  template <typename Sample>
  void ProcessBuses(ProcessData& data);

  std::atomic<uint32> refCount_{1};
  std::unique_ptr<framework::Instance> instance_;

  // Main thread only.
  IComponentHandler* handler_ = nullptr;  // one reference held

  // Written by initialize and terminate; read by setActive and setProcessing too, which Ardour may
  // call from its audio thread.
  std::atomic<bool> initialized_{false};

  // Written by set-up calls (main thread, or Ardour's audio thread while processing is off);
  // read by process.
  std::atomic<int> channels_{2};
  std::atomic<bool> inputActive_{true};
  std::atomic<bool> outputActive_{true};
};

// The component for `instance` (Valid()), with the one reference that its creator holds. Defined
// once per bundle (see above).
Vst3Component* NewComponent(std::unique_ptr<framework::Instance> instance);

}  // namespace zavro::vst3
