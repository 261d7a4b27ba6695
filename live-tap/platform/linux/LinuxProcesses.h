#pragma once
// Process facts of the Linux machine the program runs on: the parent map from /proc, the null
// signal through kill(pid, 0), where a process that has ended but is not reaped yet (a zombie,
// which the signal still reaches) counts as gone, and, as the responsibility lookup, the app
// rule (LinuxApps.h): every process's one app. The app list gives audio processes to apps by
// responsibility alone; a capture adds the app's descendants from the parent map.
//
// Threads: any.

#include <optional>

#include "live-tap/platform/Processes.h"

namespace zavro::livetap::linuxdesktop {

class LinuxApps;

class LinuxProcesses final : public Processes {
 public:
  explicit LinuxProcesses(LinuxApps& apps) : apps_(apps) {}

  Attribution attribution() const override { return Attribution::responsibility; }
  std::int32_t selfPid() override;
  // Every numeric entry of /proc whose stat file reads; empty when /proc cannot be listed.
  ParentMap allParents() override;
  ParentMap ancestorsOf(const std::vector<std::int32_t>& pids) override;
  ProcessProbe nullSignal(std::int32_t pid) override;
  // The app `pid` belongs to by the app rule.
  std::optional<std::int32_t> responsiblePid(std::int32_t pid) override;

 private:
  LinuxApps& apps_;
};

}  // namespace zavro::livetap::linuxdesktop
