#include "live-tap/platform/linux/LinuxProcesses.h"

#include <dirent.h>
#include <fcntl.h>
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

// The start of /proc/<pid>/stat: enough for the fields up to the parent pid whatever the command
// name (at most 64 bytes in the kernel).
bool readStat(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  text.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::int32_t LinuxProcesses::selfPid() { return static_cast<std::int32_t>(::getpid()); }

ParentMap LinuxProcesses::allParents() {
  ParentMap parents;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return parents;
  std::string text;
  while (const dirent* entry = ::readdir(proc)) {
    const auto pid = parsePid(entry->d_name);
    if (!pid || *pid <= 0) continue;
    if (!readStat("/proc/" + std::string(entry->d_name) + "/stat", text)) continue;
    if (const auto stat = parseProcStat(text)) parents[*pid] = stat->ppid;
  }
  ::closedir(proc);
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
  std::string text;
  if (readStat("/proc/" + std::to_string(pid) + "/stat", text)) {
    const std::optional<ProcStat> stat = parseProcStat(text);
    if (stat && stat->ended()) return ProcessProbe::gone;
  }
  return probe;
}

}  // namespace zavro::livetap::linuxdesktop
