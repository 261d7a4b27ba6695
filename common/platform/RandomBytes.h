#pragma once
// Random bytes from the operating system, for RandomHex32.
//
// Each system's generator is behind SystemRandomBytes (platform/linux: getrandom(2); platform/mac:
// the Security framework's SecRandomCopyBytes with the default generator); the random device is
// the same on both. Any thread; each call may block briefly in the kernel.

#include <cstddef>
#include <cstdint>

namespace zavro::platform {

// Fills all of buf[0..len) from the system's cryptographic random generator. False when the
// generator refuses (the content of `buf` is then not to be used).
[[nodiscard]] bool SystemRandomBytes(std::uint8_t* buf, std::size_t len);

// Fills all of buf[0..len) from "/dev/urandom", opened and closed within the call. False when the
// device cannot be opened or gives fewer bytes.
[[nodiscard]] bool DeviceRandomBytes(std::uint8_t* buf, std::size_t len);

}  // namespace zavro::platform
