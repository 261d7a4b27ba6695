#pragma once
// The handshake proofs: each side shows that it holds the link key without ever sending it.
//
// The link key is 64 lowercase hexadecimal characters (32 bytes once decoded). Nonces and the
// instance id enter the proofs as text, never decoded. With the labels of ProofLabels.h:
//
//   client proof = hex(HMAC-SHA256(key, clientLabel + serverNonce + "|" + clientNonce + "|" + instanceId))
//   server proof = hex(HMAC-SHA256(key, serverLabel + serverNonce + "|" + clientNonce))
//
// Proofs are 64 lowercase hexadecimal characters. A key text that does not decode gives an empty
// proof, which ConstantTimeEquals never accepts. Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace zavro {

// 2 x n lowercase hexadecimal characters.
std::string ToHex(const void* data, size_t n);

// Decodes pairs of hexadecimal digits (either case). False for an odd length or any other
// character; `out` is then not to be used. An empty text decodes to no bytes.
[[nodiscard]] bool FromHex(std::string_view text, std::string& out);

std::string ClientProof(std::string_view key, std::string_view serverNonce, std::string_view clientNonce,
                        std::string_view instanceId);
std::string ServerProof(std::string_view key, std::string_view serverNonce, std::string_view clientNonce);

// Byte-wise equality that visits every position whatever it finds, so the time taken says nothing
// about where a forged proof goes wrong. Empty texts are never equal. Case matters.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace zavro
