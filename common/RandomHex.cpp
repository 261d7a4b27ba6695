#include "common/RandomHex.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zavro {
namespace {

bool FillFromGetrandom(uint8_t* buf, size_t len) {
#if defined(__APPLE__)
  // macOS has no getrandom; getentropy gives up to 256 bytes a call. (Stands in until common has a
  // platform folder for random bytes.)
  for (size_t got = 0; got < len; got += 256) {
    if (getentropy(buf + got, len - got < 256 ? len - got : 256) != 0) return false;
  }
  return true;
#else
  size_t got = 0;
  while (got < len) {
    ssize_t n = getrandom(buf + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
#endif
}

bool FillFromUrandom(uint8_t* buf, size_t len) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(fd, buf + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == len;
}

}  // namespace

std::string RandomHex32() {
  uint8_t bytes[32];
  if (!FillFromGetrandom(bytes, sizeof bytes) && !FillFromUrandom(bytes, sizeof bytes)) return {};
  static const char kDigits[] = "0123456789abcdef";
  std::string out(64, '0');
  for (size_t i = 0; i < sizeof bytes; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace zavro
