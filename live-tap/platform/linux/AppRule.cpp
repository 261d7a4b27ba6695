#include "live-tap/platform/linux/AppRule.h"

namespace zavro::livetap::linuxdesktop {

std::int32_t appPidOf(std::int32_t pid, const ProcTable& table,
                      const std::unordered_set<std::int32_t>& windowed) {
  if (!windowed.empty()) {
    std::int32_t at = pid;
    for (int step = 0; step < 64 && at > 1; ++step) {
      if (windowed.contains(at)) return at;
      const auto self = table.find(at);
      if (self == table.end() || self->second.ppid == at) break;
      at = self->second.ppid;
    }
  }
  std::int32_t app = pid;
  for (int step = 0; step < 64; ++step) {
    const auto self = table.find(app);
    if (self == table.end()) break;
    const std::int32_t parent = self->second.ppid;
    if (parent <= 1 || parent == app) break;
    const auto up = table.find(parent);
    if (up == table.end() || up->second.identity() != self->second.identity()) break;
    app = parent;
  }
  return app;
}

std::string programName(const ProcInfo& info) {
  if (!info.program.empty()) {
    const std::size_t slash = info.program.rfind('/');
    std::string name = slash == std::string::npos ? info.program : info.program.substr(slash + 1);
    if (!name.empty()) return name;
  }
  return info.command;
}

}  // namespace zavro::livetap::linuxdesktop
