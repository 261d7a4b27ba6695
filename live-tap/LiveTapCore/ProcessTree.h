#pragma once
// Which audio processes belong to an app.
//
// An app's sound often comes from other processes: children it started, processes whose bundle
// identifiers extend its own, or system processes working on its behalf. The rule here decides it
// from the process tree, bundle identifiers and responsible pids, with no system calls; the
// program reads those facts from the system and hands them in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zavro::livetap {

// One audio process as the system reports it.
struct AudioProcessInfo {
  std::int32_t pid = 0;
  std::int32_t ppid = 0;                       // parent, 0 when unknown
  std::optional<std::string> bundleId;         // absent when the system reports none
  std::optional<std::int32_t> responsiblePid;  // absent when unknown or not 1 or more

  friend bool operator==(const AudioProcessInfo&, const AudioProcessInfo&) = default;
};

// Process id to parent process id, from the kernel's process table.
using ParentMap = std::unordered_map<std::int32_t, std::int32_t>;

// The ancestor walk: climbs the parent chain from `start` looking for `target`. It compares at most
// 64 pids (`start` first), stops on a loop or a pid missing from the map, and never climbs past
// pid 1 (launchd) or 0.
bool ancestorWalk(std::int32_t start, std::int32_t target, const ParentMap& parents);

// True when `pid` is `ancestor` or below it; false for an ancestor of 1 or less.
bool descends(std::int32_t pid, std::int32_t ancestor, const ParentMap& parents);

// The pids among `processes` (in their order, each once) that belong to the app `appPid`:
// the app and its descendants; processes whose bundle identifier is the app's (trimmed of spaces)
// or extends it after a "."; processes whose responsible pid is the app or below it.
// Pids below 2 and pids in `excluded` are never chosen; an app pid below 2 chooses nothing.
std::vector<std::int32_t> appAudioPids(std::int32_t appPid,
                                       const std::optional<std::string>& appBundleId,
                                       std::span<const AudioProcessInfo> processes,
                                       const ParentMap& parents,
                                       const std::unordered_set<std::int32_t>& excluded);

// Where the system names one responsible app for every process: the pids among `processes` (in
// their order, each once) whose responsible pid is `appPid` itself. Each process thus belongs to
// exactly one app. Pids below 2 and pids in `excluded` are never chosen; an app pid below 2
// chooses nothing.
std::vector<std::int32_t> responsibleAudioPids(std::int32_t appPid,
                                               std::span<const AudioProcessInfo> processes,
                                               const std::unordered_set<std::int32_t>& excluded);

// True when both lists hold the same elements, ignoring order and repetitions.
template <class T>
bool sameProcessSet(std::span<const T> a, std::span<const T> b) {
  const std::unordered_set<T> left(a.begin(), a.end());
  const std::unordered_set<T> right(b.begin(), b.end());
  return left == right;
}

template <class T>
bool sameProcessSet(const std::vector<T>& a, const std::vector<T>& b) {
  return sameProcessSet(std::span<const T>(a), std::span<const T>(b));
}

}  // namespace zavro::livetap
