#pragma once
// Identifiers from the system's cryptographic random generator.

#include <string>

namespace zavro {

// 64 lowercase hexadecimal characters from 32 random bytes of the system's cryptographic generator
// (getrandom(2) on Linux, SecRandomCopyBytes on macOS), falling back to /dev/urandom. Used for instance ids, print ids and link keys. Returns an empty string only if the
// system has no random source at all.
std::string RandomHex32();

}  // namespace zavro
