#pragma once
// One plug-in instance as the validator drives it, through the module's factory only. Unlike
// PluginInstance (Ardour's order, for our own plug-in), it takes any single-component or split
// plug-in (a controller of its own class is created and initialised; connection points are not
// connected), leaves every step to the check, and tells a check what each release answered.
//
// Threads: the main thread, except Processor().process (ProcessThread.h).

#include <memory>
#include <string>
#include <vector>

#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Controller.h"
#include "plugin/vst3/abi/Factory.h"
#include "plugin/vst3/abi/Processor.h"

namespace zavro::host {

using namespace zavro::vst3;

// A set-up as a host announces it.
struct Setup {
  double sampleRate = 48000;
  int32 maxBlock = 512;
  bool sample64 = false;
  int32 mode = kRealtime;
  ProcessSetup ToVst3() const { return {mode, sample64 ? kSample64 : kSample32, maxBlock, sampleRate}; }
};

class Subject {
 public:
  // createInstance(cid, IComponent); null with `error` set when the factory refuses.
  static std::unique_ptr<Subject> Create(IPluginFactory& factory, const Uid& cid, std::string& error);
  ~Subject();  // Destroy, when not done yet
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  // initialize(context); the controller: the component itself when it answers IEditController,
  // otherwise the class getControllerClassId names, created and initialised; setComponentHandler;
  // the processor. False with `error` set at the first step that fails.
  bool Initialize(FUnknown* context, IComponentHandler* handler, std::string& error);
  // setupProcessing, activateBus of the main audio buses, setActive(1), setProcessing(1)
  // (kNotImplemented counts as done).
  bool Start(const Setup& setup, std::string& error);
  // setProcessing(0), setActive(0), when started.
  void Stop();
  // Stops, drops the handler, terminates and releases everything this object holds. Returns what
  // the component's last release answered (0 when the plug-in's counts balance).
  uint32 Destroy();
  // The check terminated the component itself, whatever state it was in: Destroy only releases.
  void MarkTerminated() { started_ = componentInitialized_ = false; }

  IComponent& Component() { return *component_; }
  IAudioProcessor& Processor() { return *processor_; }
  IEditController* Controller() { return controller_; }
  bool SeparateController() const { return separate_; }
  const Setup& CurrentSetup() const { return setup_; }

  // Channels of the main audio bus in direction `dir` (0 when there is none).
  int Channels(int32 dir);

  // getState into `out`; false unless kResultOk.
  bool SaveState(std::vector<uint8_t>& out);
  // setState with a stream over `bytes` (reads of at most `maxTransfer` bytes when > 0).
  tresult LoadState(const std::vector<uint8_t>& bytes, int32 maxTransfer = 0);

 private:
  Subject() = default;

  IPluginFactory* factory_ = nullptr;
  IComponent* component_ = nullptr;
  IAudioProcessor* processor_ = nullptr;
  IEditController* controller_ = nullptr;
  bool separate_ = false;
  bool componentInitialized_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  Setup setup_;
};

// The interface `Interface` of `object`, or null (a "yes" with a null pointer counts as no).
template <typename Interface>
Interface* QueryInterface(FUnknown* object) {
  void* p = nullptr;
  if (object == nullptr || object->queryInterface(Interface::kIid.bytes, &p) != kResultOk) return nullptr;
  return static_cast<Interface*>(p);
}

// The name of a result code ("kResultOk", "kResultFalse", ... or the number).
std::string ResultName(tresult r);

}  // namespace zavro::host
