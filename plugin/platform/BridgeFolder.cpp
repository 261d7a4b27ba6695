#include "plugin/platform/BridgeFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zavro::platform {
namespace {

std::string HomeDir() {
  // getpwuid_r: the link thread and the main thread may both look at the same time.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

bool PrivateEntry(const std::string& path, bool wantDir, std::string& reason) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) {
    reason = "missing";
    return false;
  }
  if (wantDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    reason = wantDir ? "not a plain directory" : "not a regular file";
    return false;
  }
  if (st.st_uid != getuid()) {
    reason = "belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    reason = "readable by other users";
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultBridgeDir() { return HomeDir() + "/Library/Application Support/ZAVRO/bridge"; }

bool PrivateDir(const std::string& path, std::string& reason) { return PrivateEntry(path, true, reason); }

bool PrivateFile(const std::string& path, std::string& reason) { return PrivateEntry(path, false, reason); }

bool ReadSmallFile(const std::string& path, size_t max, std::string& content) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string buf(max, '\0');
  ssize_t n;
  do {
    n = read(fd, buf.data(), max);
  } while (n < 0 && errno == EINTR);
  close(fd);
  if (n < 0) return false;
  buf.resize(static_cast<size_t>(n));
  content = std::move(buf);
  return true;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace zavro::platform
