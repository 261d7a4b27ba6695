#include "live-tap/platform/linux/LinuxApps.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "live-tap/platform/linux/ProcStat.h"
#include "live-tap/platform/linux/X11Input.h"

namespace zavro::livetap::linuxdesktop {
std::optional<ProcInfo> readProcess(std::int32_t pid) {
  std::optional<ProcStat> parsed = readProcStat(pid);
  if (!parsed) return std::nullopt;
  const std::string base = "/proc/" + std::to_string(pid);
  ProcInfo info{parsed->ppid, std::move(parsed->command), {}};
  char exe[4096];
  const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
  if (n > 0) info.program.assign(exe, static_cast<std::size_t>(n));
  return info;
}

std::int32_t AppsSnapshot::appOf(std::int32_t pid) const {
  // The rule climbs from `pid` only: its chain of ancestors is all it needs of the table.
  ProcTable chain;
  for (std::int32_t at = pid; at > 1 && chain.size() < 64 && !chain.contains(at);) {
    std::optional<ProcInfo> info = readProcess(at);
    if (!info) break;
    const std::int32_t parent = info->ppid;
    chain[at] = std::move(*info);
    at = parent;
  }
  return appPidOf(pid, chain, windowed);
}

std::shared_ptr<const AppsSnapshot> LinuxApps::snapshot() {
  constexpr auto kFreshFor = std::chrono::milliseconds(100);
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard guard(mutex_);
    if (snapshot_ && now - snapshot_->taken < kFreshFor) return snapshot_;
  }
  auto snapshot = std::make_shared<AppsSnapshot>();
  snapshot->taken = now;
  for (X11Input::OwnedWindow& window : x11_.windows()) {
    if (snapshot->windowed.insert(window.pid).second) snapshot->windowPids.push_back(window.pid);
    if (!window.wmClass.className.empty() || !window.wmClass.instance.empty()) {
      snapshot->windowClasses.try_emplace(window.pid, std::move(window.wmClass));
    }
  }
  std::sort(snapshot->windowPids.begin(), snapshot->windowPids.end());
  std::lock_guard guard(mutex_);
  snapshot_ = snapshot;
  return snapshot;
}

}  // namespace zavro::livetap::linuxdesktop
