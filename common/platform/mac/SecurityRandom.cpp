#include "common/platform/mac/SecurityRandom.h"

namespace zavro::platform {

bool SecurityRandomBytes(const macos::SecurityApi& security, std::uint8_t* buf, std::size_t len) {
  return security.SecRandomCopyBytes(*security.kSecRandomDefault, len, buf) == macos::errSecSuccess;
}

}  // namespace zavro::platform
