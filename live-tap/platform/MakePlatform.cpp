// The platform of this process: a described world when the variable names one, else this machine.
// Only the Linux machine exists so far; on a Mac it would answer "macos" 0.0.0 and never grant
// Input Monitoring, so a Mac build stops here.
#if defined(__APPLE__)
#error "zavro-live-tap has no macOS platform yet: on a Mac it would answer as a machine without macOS"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "live-tap/platform/linux/LinuxDesktopPlatform.h"
#include "live-tap/platform/Platform.h"
#include "live-tap/platform/SimulatedMac.h"
#include "live-tap/platform/SystemDescription.h"

namespace zavro::livetap {
namespace {

// A description is a few hundred bytes; the bound keeps a wrong path from reading something huge.
constexpr off_t kMaxDescriptionBytes = 1 << 20;

// The whole file, when it is a readable regular file within the bound.
bool readDescriptionFile(const char* path, std::string& text, std::string& reason) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxDescriptionBytes;
  if (!ok) reason = "not a plain file of at most 1 MiB";
  text.clear();
  char buffer[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) >
                     static_cast<std::size_t>(kMaxDescriptionBytes)) {
      reason = "unreadable";
      ok = false;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::unique_ptr<Platform> makePlatform(std::string& error) {
  const char* path = std::getenv(kSystemDescriptionVariable);
  // This machine: the Linux desktop platform, which reaches each service (PipeWire for capture,
  // the X server for push-to-talk) on first use and refuses, in sentences true for Linux, what is
  // missing. A machine with none of them gets those refusals.
  if (path == nullptr || *path == '\0') return std::make_unique<linuxdesktop::LinuxDesktopPlatform>();

  std::string text;
  std::string reason;
  SystemDescription description;
  if (!readDescriptionFile(path, text, reason) ||
      !parseSystemDescription(text, description, reason)) {
    error = std::string(path) + ": " + reason;
    return nullptr;
  }
  return std::make_unique<SimulatedMac>(description);
}

}  // namespace zavro::livetap
