#pragma once
// The Security framework's types that Security.def names, declared from Apple's documentation.
// What the list holds, all there since macOS 10.7 (none weak):
//   SecRandomCopyBytes(generator, count, bytes): fills `bytes` with `count` cryptographically
//     secure random bytes; errSecSuccess when it did, another status when it failed.
//   kSecRandomDefault: the default generator (documented as a synonym for NULL).

#include <cstddef>
#include <cstdint>

namespace zavro::macos {

// A reference to a random number generator: an opaque pointer.
struct SecRandomObject;
using SecRandomRef = const SecRandomObject*;

// OSStatus results.
inline constexpr std::int32_t errSecSuccess = 0;

}  // namespace zavro::macos
