#include "live-tap/platform/linux/ProcStat.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace zavro::livetap::linuxdesktop {

std::optional<ProcStat> parseProcStat(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  ProcStat stat;
  stat.command = std::string(line.substr(open + 1, close - open - 1));
  // After ")": " state ppid ..."
  std::string_view rest = line.substr(close + 1);
  const std::size_t state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) return std::nullopt;
  rest = rest.substr(state);
  stat.state = rest.front();
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  rest = rest.substr(space + 1);
  const std::string_view field = rest.substr(0, rest.find(' '));
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), stat.ppid);
  if (error != std::errc() || end != field.data() + field.size() || field.empty() || stat.ppid < 0) {
    return std::nullopt;
  }
  return stat;
}

std::optional<ProcStat> readProcStat(std::int32_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Enough for the fields up to the parent pid whatever the command name (at most 64 bytes in
  // the kernel).
  char buffer[512];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  return parseProcStat(std::string_view(buffer, static_cast<std::size_t>(n)));
}

}  // namespace zavro::livetap::linuxdesktop
