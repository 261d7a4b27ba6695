// The file calls of prints that are the same on every system; SyncFile is each system's own
// (linux/, mac/).
#include "plugin/platform/PlatformFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace zavro::platform {

std::FILE* CreateNewFile(const std::string& path) {
  // O_EXCL never follows a symbolic link; O_NOFOLLOW says so explicitly.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "wb");
  if (!stream) {
    // The file is ours (created exclusively a moment ago); nobody else will delete it.
    ::close(fd);
    ::unlink(path.c_str());
  }
  return stream;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

}  // namespace zavro::platform
