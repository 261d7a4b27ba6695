#include "live-tap/platform/linux/LinuxProcesses.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "live-tap/platform/linux/LinuxApps.h"
#include "live-tap/platform/linux/ProcStat.h"

namespace zavro::livetap::linuxdesktop {
namespace {

std::optional<std::int32_t> parsePid(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::int32_t LinuxProcesses::selfPid() { return static_cast<std::int32_t>(::getpid()); }

ParentMap LinuxProcesses::allParents() {
  ParentMap parents;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return parents;
  while (const dirent* entry = ::readdir(proc)) {
    const auto pid = parsePid(entry->d_name);
    if (!pid || *pid <= 0) continue;
    if (const auto stat = readProcStat(*pid)) parents[*pid] = stat->ppid;
  }
  ::closedir(proc);
  return parents;
}

ParentMap LinuxProcesses::ancestorsOf(const std::vector<std::int32_t>& pids) {
  ParentMap parents;
  for (std::int32_t at : pids) {
    // Up the chain until init, a process already read (chains share their top) or one gone.
    while (at > 0 && !parents.contains(at)) {
      const std::optional<ProcStat> stat = readProcStat(at);
      if (!stat) break;
      parents[at] = stat->ppid;
      at = stat->ppid;
    }
  }
  return parents;
}

std::optional<std::int32_t> LinuxProcesses::responsiblePid(std::int32_t pid) {
  return apps_.snapshot()->appOf(pid);
}

ProcessProbe LinuxProcesses::nullSignal(std::int32_t pid) {
  if (pid <= 0) return ProcessProbe::gone;  // 0 and negatives name groups, never one process
  ProcessProbe probe = ProcessProbe::exists;
  if (::kill(pid, 0) != 0) {
    if (errno != EPERM) return ProcessProbe::gone;
    probe = ProcessProbe::notPermitted;
  }
  // The signal reaches a zombie too: an app that has exited is gone, reaped or not.
  const std::optional<ProcStat> stat = readProcStat(pid);
  if (stat && stat->ended()) return ProcessProbe::gone;
  return probe;
}

}  // namespace zavro::livetap::linuxdesktop
