// macOS's generator: the Security framework's (built for macOS only).
#include "common/macos/SecurityApi.h"
#include "common/platform/RandomBytes.h"
#include "common/platform/mac/SecurityRandom.h"

namespace zavro::platform {

bool SystemRandomBytes(std::uint8_t* buf, std::size_t len) {
  return SecurityRandomBytes(macos::SystemSecurityApi(), buf, len);
}

}  // namespace zavro::platform
