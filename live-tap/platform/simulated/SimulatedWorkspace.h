#pragma once
// The workspace of a simulated Mac: the alive processes with an "app", in description order; the
// timeline's "activate" and "sleep" entries post the observers to the main loop.

#include "live-tap/platform/simulated/SimulatedWorld.h"
#include "live-tap/platform/Workspace.h"

namespace zavro::livetap {

class SimulatedWorkspace final : public Workspace {
 public:
  explicit SimulatedWorkspace(SimulatedWorld& world) : world_(world) {}

  std::vector<RunningApplication> runningApplications() override;
  void observeDidActivateApplication(std::function<void()> handler) override;
  void observeWillSleep(std::function<void()> handler) override;

 private:
  SimulatedWorld& world_;
};

}  // namespace zavro::livetap
