#pragma once
// One plug-in instance driven the way Ardour drives a single-component VST3 plug-in:
//
//   Create:   createInstance(cid, IComponent) -> initialize(host) -> QI IEditController ->
//             initialize(host) again -> setComponentHandler -> QI IAudioProcessor -> bus counts
//             and infos -> getParameterCount -> getState, then setComponentState with it
//   Start:    setupProcessing -> activateBus(audio in/out) -> setBusArrangements -> setActive(1)
//             -> setProcessing(1)
//   Process:  process() on the caller's thread (the "audio thread")
//   Stop:     setProcessing(0) -> setActive(0)
//   Teardown: Stop, setComponentHandler(nullptr), controller terminate + release, component
//             terminate + release (terminate twice, as Ardour does)
//
// Threads: everything on one main thread, except Process (audio thread) and SaveState/LoadState,
// which may run on the main thread while another thread processes.

#include <memory>
#include <string>
#include <vector>

#include "plugin/vst3/abi/Component.h"
#include "plugin/vst3/abi/Controller.h"
#include "plugin/vst3/abi/Processor.h"
#include "plugin/vst3/testing/TestHooks.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/HostObjects.h"

namespace zavro::host {

struct ProcessConfig {
  double sampleRate = 48000;
  int maxBlock = 512;   // announced in setupProcessing
  int channels = 2;     // 1 = mono->mono, 2 = stereo->stereo
  bool sample64 = false;
  bool offline = false;
};

class PluginInstance {
 public:
  // Creates and initialises the module's class `cid`; null with `error` set when a step that
  // Ardour requires fails. `host` and the module must outlive the instance.
  static std::unique_ptr<PluginInstance> Create(BundleModule& module, const Uid& cid, HostContext& host,
                                                std::string& error);
  ~PluginInstance();  // Teardown, if not done yet
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // Sets up, arranges buses and starts processing. `channelsAccepted` tells whether the plug-in
  // took the requested arrangement; `error` is set when Ardour would give up.
  bool Start(const ProcessConfig& config, std::string& error);
  void Stop();
  void Teardown();

  // Audio thread: one process call.
  tresult Process(ProcessData& data) { return processor_->process(data); }

  // getState into `out` at a stream position of `offset` (Ardour writes a 48-byte header
  // first); false unless the plug-in answered kResultOk.
  bool SaveState(std::vector<uint8_t>& out, int offset = 0);
  // setState with a stream over `bytes`, then setComponentState with the same bytes, as Ardour
  // restores a session. `maxTransfer` > 0 makes every read deliver at most that many bytes.
  tresult LoadState(const std::vector<uint8_t>& bytes, int32 maxTransfer = 0);

  IComponent& Component() { return *component_; }
  IAudioProcessor& Processor() { return *processor_; }
  IEditController& Controller() { return *controller_; }
  // Our test hooks; null unless the bundle is the test bundle (the shipped one has none).
  IZavroTestHooks* TestHooks() { return hooks_; }
  ComponentHandler& Handler() { return handler_; }
  const ProcessConfig& Config() const { return config_; }
  bool ChannelsAccepted() const { return channelsAccepted_; }
  // The channel count of the plug-in's current input bus.
  int Channels() const { return channels_; }

 private:
  PluginInstance() = default;
  int32 BusChannels(int32 dir);

  IComponent* component_ = nullptr;
  IAudioProcessor* processor_ = nullptr;
  IEditController* controller_ = nullptr;
  IZavroTestHooks* hooks_ = nullptr;
  ComponentHandler handler_;
  ProcessConfig config_;
  bool started_ = false;
  bool tornDown_ = false;
  bool channelsAccepted_ = false;
  int channels_ = 0;
};

}  // namespace zavro::host
