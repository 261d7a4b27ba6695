// Syncing a print on Linux: fsync(2) reaches the disk.
#include <unistd.h>

#include <cerrno>

#include "plugin/platform/PlatformFiles.h"

namespace zavro::platform {

bool SyncFile(std::FILE* stream) {
  if (!stream || std::fflush(stream) != 0) return false;
  int rc;
  do {
    rc = ::fsync(::fileno(stream));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace zavro::platform
