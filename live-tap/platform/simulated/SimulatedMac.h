#pragma once
// A simulated macOS: the platform of a described world (SystemDescription.h). It owns the world's
// clock (running at the description's speed, or one a test steps: WorldClock.h), the main loop on
// that clock, the world (its state and timeline thread) and one object per service. The timeline
// starts when the platform is made.
//
// Threads: as Platform.h. Destroying it stops the timeline and every IO thread; tasks still queued
// on the main loop are dropped with it.

#include <memory>

#include "live-tap/platform/Platform.h"
#include "live-tap/platform/simulated/SimulatedAudio.h"
#include "live-tap/platform/simulated/SimulatedEventTaps.h"
#include "live-tap/platform/simulated/SimulatedProcesses.h"
#include "live-tap/platform/simulated/SimulatedWorkspace.h"
#include "live-tap/platform/simulated/SimulatedWorld.h"
#include "live-tap/platform/simulated/SystemDescription.h"
#include "live-tap/platform/simulated/WorldClock.h"

namespace zavro::livetap {

class SimulatedMac final : public Platform {
 public:
  // On a clock running at the description's speed.
  explicit SimulatedMac(const SystemDescription& description);
  // On `clock` (a stepped one, for tests); the description's speed does not count.
  SimulatedMac(const SystemDescription& description, std::unique_ptr<WorldClock> clock);
  ~SimulatedMac() override;

  OsVersion osVersion() const override { return world_->description().macos; }
  bool canTapApps() const override;
  AudioSystem& audio() override { return audio_; }
  Workspace& workspace() override { return workspace_; }
  Processes& processes() override { return processes_; }
  EventTaps& eventTaps() override { return eventTaps_; }
  MainLoop& mainLoop() override { return mainLoop_; }
  WorldClock& clock() { return *clock_; }

 private:
  std::unique_ptr<WorldClock> clock_;
  MainLoop mainLoop_;
  std::unique_ptr<SimulatedWorld> world_;
  SimulatedAudio audio_;
  SimulatedWorkspace workspace_;
  SimulatedProcesses processes_;
  SimulatedEventTaps eventTaps_;
};

}  // namespace zavro::livetap
