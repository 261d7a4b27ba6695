#pragma once
// Process facts of a simulated Mac, from the world's process table: its alive processes are the
// processes (a pid that is not alive is gone), "signalable": false answers the null signal with
// "not permitted", the "processTable" failure empties the parent map, and the responsibility
// lookup answers "responsible" (default: the pid itself; -1 for a pid that is not alive) unless
// the description makes it unavailable. The tool's own pid is "self", or the real one.

#include "live-tap/platform/Processes.h"
#include "live-tap/platform/simulated/SimulatedWorld.h"

namespace zavro::livetap {

class SimulatedProcesses final : public Processes {
 public:
  explicit SimulatedProcesses(SimulatedWorld& world) : world_(world) {}

  std::int32_t selfPid() override;
  ParentMap allParents() override;
  ProcessProbe nullSignal(std::int32_t pid) override;
  std::optional<std::int32_t> responsiblePid(std::int32_t pid) override;

 private:
  SimulatedWorld& world_;
};

}  // namespace zavro::livetap
