#pragma once
// The Mac's generator on a Security table: the system's in the product (SystemRandom.cpp), a
// stand-in in the tests, which build this on any system.

#include <cstddef>
#include <cstdint>

#include "common/macos/SecurityApi.h"

namespace zavro::platform {

// SecRandomCopyBytes with the default generator, for all `len` bytes in one call. True only when
// it reports errSecSuccess.
[[nodiscard]] bool SecurityRandomBytes(const macos::SecurityApi& security, std::uint8_t* buf, std::size_t len);

}  // namespace zavro::platform
