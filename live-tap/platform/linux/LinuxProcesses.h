#pragma once
// Process facts of the Linux machine the program runs on: the parent map from /proc (ProcStat.h),
// the null signal through kill(pid, 0), where a process that has ended but is not reaped yet (a
// zombie, which the signal still reaches) counts as gone. Linux has no responsibility lookup.
//
// Threads: any.

#include <optional>

#include "live-tap/platform/Processes.h"

namespace zavro::livetap::linuxdesktop {

class LinuxProcesses final : public Processes {
 public:
  std::int32_t selfPid() override;
  // Every numeric entry of /proc whose stat file reads; empty when /proc cannot be listed.
  ParentMap allParents() override;
  ProcessProbe nullSignal(std::int32_t pid) override;
  std::optional<std::int32_t> responsiblePid(std::int32_t) override { return std::nullopt; }
};

}  // namespace zavro::livetap::linuxdesktop
