#pragma once
// The app rule (AppRule.h) applied to this machine: which processes own a window (X11Input.h),
// taken once per selection, and the app each process belongs to by the rule, from its chain of
// ancestors in /proc read when asked. The workspace lists apps from it and the process facts
// answer "which app is responsible for this process" from it, so that `list`, the start of a
// capture and its rescans give every audio process to one app by one rule.
//
// A selection asks about a few processes within a moment: a look at the windows serves the
// questions of the next tenth of a second, and is taken again after that.
//
// Threads: any; the snapshot is replaced whole under a lock and shared.

#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "live-tap/platform/linux/AppNames.h"
#include "live-tap/platform/linux/AppRule.h"

namespace zavro::livetap::linuxdesktop {

class X11Input;

// `pid` with its parent, command name and executable, from /proc; absent when it is gone.
std::optional<ProcInfo> readProcess(std::int32_t pid);

struct AppsSnapshot {
  std::chrono::steady_clock::time_point taken;
  std::vector<std::int32_t> windowPids;  // in the order of their pids
  std::unordered_set<std::int32_t> windowed;
  // The class of each windowed process's first window that has one.
  std::unordered_map<std::int32_t, WindowClass> windowClasses;
  // The app `pid` belongs to (appPidOf), reading `pid` and its ancestors from /proc now.
  std::int32_t appOf(std::int32_t pid) const;
};

class LinuxApps {
 public:
  explicit LinuxApps(X11Input& x11) : x11_(x11) {}

  // The windows as of the last tenth of a second (looked at again when older).
  std::shared_ptr<const AppsSnapshot> snapshot();

 private:
  X11Input& x11_;
  std::mutex mutex_;
  std::shared_ptr<const AppsSnapshot> snapshot_;
};

}  // namespace zavro::livetap::linuxdesktop
