#pragma once
// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104), our own so that the plug-in links against no
// crypto library. They only have to carry a handshake's worth of hashing.
//
// Pure computations: a Sha256 object is used by one thread at a time; HmacSha256 keeps its state
// on the stack and may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavro {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  // Feeds n bytes.
  void Update(const void* data, size_t n);
  // Pads and returns the digest. The object is spent afterwards.
  Digest Final();

 private:
  // The compression function over one 64-byte block.
  void Block(const uint8_t* block);

  uint32_t h_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // message bytes fed so far
};

// HMAC-SHA256 with a block size of 64 bytes: keys longer than 64 bytes are hashed first.
Digest HmacSha256(const void* key, size_t keyLength, std::string_view message);

}  // namespace zavro
