#include "common/RandomHex.h"

#include <cstdint>

#include "common/platform/RandomBytes.h"

namespace zavro {

std::string RandomHex32() {
  std::uint8_t bytes[32];
  if (!platform::SystemRandomBytes(bytes, sizeof bytes) && !platform::DeviceRandomBytes(bytes, sizeof bytes)) {
    return {};
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out(64, '0');
  for (size_t i = 0; i < sizeof bytes; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace zavro
