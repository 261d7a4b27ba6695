#pragma once
// The app rule (AppRule.h) applied to this machine: a snapshot of the process table (/proc: every
// process with its parent, command name and executable) and of the processes that own a window
// (X11Input.h), and the app each process belongs to by the rule. The workspace lists apps from it
// and the process facts answer "which app is responsible for this process" from it, so that
// `list`, the start of a capture and its rescans give every audio process to one app by one rule.
//
// A selection takes a fresh snapshot first (LinuxProcesses' `allParents`, with which every
// selection begins) and then asks the same snapshot for each of its processes.
//
// Threads: any; the snapshot is replaced whole under a lock and shared.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "live-tap/platform/linux/AppRule.h"

namespace zavro::livetap::linuxdesktop {

class X11Input;

// Every process in /proc, with its parent, command name and executable.
ProcTable readProcTable();

struct AppsSnapshot {
  ProcTable table;
  std::vector<std::int32_t> windowPids;  // in the order of their pids
  std::unordered_set<std::int32_t> windowed;
  // The app `pid` belongs to (appPidOf).
  std::int32_t appOf(std::int32_t pid) const { return appPidOf(pid, table, windowed); }
};

class LinuxApps {
 public:
  explicit LinuxApps(X11Input& x11) : x11_(x11) {}

  // Reads the machine again and returns the new snapshot.
  std::shared_ptr<const AppsSnapshot> refresh();
  // The latest snapshot; a fresh one when there is none yet.
  std::shared_ptr<const AppsSnapshot> current();

 private:
  X11Input& x11_;
  std::mutex mutex_;
  std::shared_ptr<const AppsSnapshot> snapshot_;
};

}  // namespace zavro::livetap::linuxdesktop
