#include "live-tap/LiveTapCore/ProcessTree.h"

#include <algorithm>
#include <array>

#include "live-tap/LiveTapCore/Text.h"

namespace zavro::livetap {
namespace {

constexpr std::size_t kMaxWalk = 64;

}  // namespace

bool ancestorWalk(std::int32_t start, std::int32_t target, const ParentMap& parents) {
  std::array<std::int32_t, kMaxWalk> visited{};
  std::size_t count = 0;
  std::int32_t current = start;
  while (current > 1) {
    if (std::find(visited.begin(), visited.begin() + count, current) != visited.begin() + count) {
      return false;  // a loop in the table
    }
    if (count == kMaxWalk) return false;  // this would be the 65th pid
    visited[count++] = current;
    if (current == target) return true;
    const auto parent = parents.find(current);
    if (parent == parents.end()) return false;
    current = parent->second;
  }
  return false;
}

bool descends(std::int32_t pid, std::int32_t ancestor, const ParentMap& parents) {
  return ancestor > 1 && ancestorWalk(pid, ancestor, parents);
}

std::vector<std::int32_t> appAudioPids(std::int32_t appPid,
                                       const std::optional<std::string>& appBundleId,
                                       std::span<const AudioProcessInfo> processes,
                                       const ParentMap& parents,
                                       const std::unordered_set<std::int32_t>& excluded) {
  std::vector<std::int32_t> result;
  if (appPid < 2) return result;

  ParentMap tree = parents;
  for (const AudioProcessInfo& p : processes) tree.try_emplace(p.pid, p.ppid);

  const std::string_view appKey = trimSpaces(appBundleId ? *appBundleId : std::string_view());
  const auto bundleMatches = [appKey](const std::optional<std::string>& id) {
    if (appKey.empty() || !id) return false;
    const std::string_view b = *id;
    return b == appKey ||
           (b.size() > appKey.size() && b.starts_with(appKey) && b[appKey.size()] == '.');
  };

  for (const AudioProcessInfo& p : processes) {
    if (p.pid < 2 || excluded.contains(p.pid) ||
        std::find(result.begin(), result.end(), p.pid) != result.end()) {
      continue;
    }
    const bool belongs =
        ancestorWalk(p.pid, appPid, tree) || bundleMatches(p.bundleId) ||
        (p.responsiblePid && *p.responsiblePid >= 2 && *p.responsiblePid != p.pid &&
         ancestorWalk(*p.responsiblePid, appPid, tree));
    if (belongs) result.push_back(p.pid);
  }
  return result;
}

std::vector<std::int32_t> responsibleAudioPids(std::int32_t appPid,
                                               std::span<const AudioProcessInfo> processes,
                                               const std::unordered_set<std::int32_t>& excluded) {
  std::vector<std::int32_t> result;
  if (appPid < 2) return result;
  for (const AudioProcessInfo& p : processes) {
    if (p.pid < 2 || excluded.contains(p.pid) || p.responsiblePid != appPid ||
        std::find(result.begin(), result.end(), p.pid) != result.end()) {
      continue;
    }
    result.push_back(p.pid);
  }
  return result;
}

}  // namespace zavro::livetap
