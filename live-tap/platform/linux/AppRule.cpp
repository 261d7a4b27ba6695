#include "live-tap/platform/linux/AppRule.h"

#include <charconv>

namespace zavro::livetap::linuxdesktop {

std::optional<ProcInfo> parseProcStat(std::string_view stat) {
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  ProcInfo info;
  info.command = std::string(stat.substr(open + 1, close - open - 1));
  // After ")": " state ppid ..."
  std::string_view rest = stat.substr(close + 1);
  const std::size_t state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) return std::nullopt;
  rest = rest.substr(state);
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  rest = rest.substr(space + 1);
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), info.ppid);
  if (error != std::errc() || end == rest.data() || info.ppid < 0) return std::nullopt;
  return info;
}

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
