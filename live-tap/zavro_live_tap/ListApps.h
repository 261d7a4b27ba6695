#pragma once
// The `list` command's answer: the regular apps that have audio processes.
//
// Threads: main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "live-tap/platform/Platform.h"

namespace zavro::livetap {

struct AppEntry {
  std::string bundleId;  // empty when the app has none
  std::string name;      // localized name, else bundle id, else "App"
  std::int32_t pid = 0;
  bool playing = false;  // one of its audio processes is producing output
  std::int64_t processes = 0;
};

// Sorted by name (stable: equal names keep the workspace's order).
std::vector<AppEntry> listApps(Platform& platform);

// The JSON array the command writes, compact with sorted keys, without the final line feed.
std::string listText(const std::vector<AppEntry>& apps);

}  // namespace zavro::livetap
