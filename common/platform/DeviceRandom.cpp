// The random device, the same on every system we build for.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform/RandomBytes.h"

namespace zavro::platform {

bool DeviceRandomBytes(std::uint8_t* buf, std::size_t len) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < len) {
    const ssize_t n = ::read(fd, buf + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == len;
}

}  // namespace zavro::platform
