#include "live-tap/platform/simulated/SimulatedProcesses.h"

#include <unistd.h>

namespace zavro::livetap {

std::int32_t SimulatedProcesses::selfPid() {
  return world_.description().self.value_or(static_cast<std::int32_t>(::getpid()));
}

ParentMap SimulatedProcesses::allParents() {
  std::lock_guard guard(world_.mutex);
  ParentMap parents;
  if (world_.failure(FailingCall::processTable) != 0) return parents;
  for (const auto& p : world_.processes) {
    if (p->alive) parents[p->described.pid] = p->described.ppid;
  }
  return parents;
}

ProcessProbe SimulatedProcesses::nullSignal(std::int32_t pid) {
  if (pid == selfPid()) return ProcessProbe::exists;
  std::lock_guard guard(world_.mutex);
  const SimulatedProcess* p = world_.processWithPid(pid);
  if (p == nullptr || !p->alive) return ProcessProbe::gone;
  return p->described.signalable ? ProcessProbe::exists : ProcessProbe::notPermitted;
}

std::optional<std::int32_t> SimulatedProcesses::responsiblePid(std::int32_t pid) {
  if (!world_.description().responsibility) return std::nullopt;
  std::lock_guard guard(world_.mutex);
  const SimulatedProcess* p = world_.processWithPid(pid);
  if (p == nullptr || !p->alive) return -1;
  return p->described.responsible.value_or(pid);
}

}  // namespace zavro::livetap
