#include "live-tap/platform/linux/LinuxApps.h"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "live-tap/platform/linux/ProcStat.h"
#include "live-tap/platform/linux/X11Input.h"

namespace zavro::livetap::linuxdesktop {
namespace {

std::optional<std::int32_t> pidText(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

ProcTable readProcTable() {
  ProcTable table;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent* entry = ::readdir(proc)) {
    const std::optional<std::int32_t> pid = pidText(entry->d_name);
    if (!pid) continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    std::ifstream statFile(base + "/stat");
    std::stringstream stat;
    stat << statFile.rdbuf();
    std::optional<ProcStat> parsed = parseProcStat(stat.str());
    if (!parsed) continue;
    ProcInfo info{parsed->ppid, std::move(parsed->command), {}};
    char exe[4096];
    const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n > 0) info.program.assign(exe, static_cast<std::size_t>(n));
    table[*pid] = std::move(info);
  }
  ::closedir(proc);
  return table;
}

std::shared_ptr<const AppsSnapshot> LinuxApps::refresh() {
  auto snapshot = std::make_shared<AppsSnapshot>();
  snapshot->table = readProcTable();
  snapshot->windowPids = x11_.windowPids();
  snapshot->windowed.insert(snapshot->windowPids.begin(), snapshot->windowPids.end());
  std::lock_guard guard(mutex_);
  snapshot_ = snapshot;
  return snapshot;
}

std::shared_ptr<const AppsSnapshot> LinuxApps::current() {
  {
    std::lock_guard guard(mutex_);
    if (snapshot_) return snapshot_;
  }
  return refresh();
}

}  // namespace zavro::livetap::linuxdesktop
