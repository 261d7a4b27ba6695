// Linux's generator: getrandom(2) from the kernel's pool, which blocks only until the pool was
// first seeded at boot.
#include <sys/random.h>

#include <cerrno>

#include "common/platform/RandomBytes.h"

namespace zavro::platform {

bool SystemRandomBytes(std::uint8_t* buf, std::size_t len) {
  std::size_t got = 0;
  while (got < len) {
    const ssize_t n = ::getrandom(buf + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zavro::platform
