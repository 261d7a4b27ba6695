// Syncing a print on macOS: fsync(2) hands the data to the drive, which may keep it in its own
// cache across a power loss; F_FULLFSYNC also asks the drive to flush that cache. File systems that
// cannot (some network and FAT volumes) refuse it, and fsync is then the best there is.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "plugin/platform/PlatformFiles.h"

namespace zavro::platform {

bool SyncFile(std::FILE* stream) {
  if (!stream || std::fflush(stream) != 0) return false;
  const int fd = ::fileno(stream);
  int rc;
  do {
    rc = ::fcntl(fd, F_FULLFSYNC);
  } while (rc == -1 && errno == EINTR);
  if (rc != -1) return true;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace zavro::platform
