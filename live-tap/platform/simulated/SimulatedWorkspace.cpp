#include "live-tap/platform/simulated/SimulatedWorkspace.h"

namespace zavro::livetap {

std::vector<RunningApplication> SimulatedWorkspace::runningApplications() {
  std::lock_guard guard(world_.mutex);
  std::vector<RunningApplication> apps;
  for (const auto& p : world_.processes) {
    if (!p->alive || !p->described.app) continue;
    const auto& app = *p->described.app;
    apps.push_back({p->described.pid, app.policy, app.name, app.bundleId});
  }
  return apps;
}

void SimulatedWorkspace::observeDidActivateApplication(std::function<void()> handler) {
  std::lock_guard guard(world_.mutex);
  world_.activateObservers.push_back(std::move(handler));
}

void SimulatedWorkspace::observeWillSleep(std::function<void()> handler) {
  std::lock_guard guard(world_.mutex);
  world_.sleepObservers.push_back(std::move(handler));
}

}  // namespace zavro::livetap
