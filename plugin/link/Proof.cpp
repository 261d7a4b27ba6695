#include "plugin/link/Proof.h"

#include "plugin/link/ProofLabels.h"
#include "plugin/link/Sha256.h"

namespace zavro {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Mac(std::string_view keyHex, const std::string& message) {
  std::string key;
  if (!FromHex(keyHex, key)) return {};
  const Digest d = HmacSha256(key.data(), key.size(), message);
  return ToHex(d.data(), d.size());
}

}  // namespace

std::string ToHex(const void* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 15];
  }
  return out;
}

bool FromHex(std::string_view text, std::string& out) {
  if (text.size() % 2 != 0) return false;
  out.resize(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<char>(hi << 4 | lo);
  }
  return true;
}

std::string ClientProof(std::string_view key, std::string_view serverNonce, std::string_view clientNonce,
                        std::string_view instanceId) {
  std::string message;
  message.append(kClientProofLabel).append(serverNonce).append("|").append(clientNonce).append("|").append(instanceId);
  return Mac(key, message);
}

std::string ServerProof(std::string_view key, std::string_view serverNonce, std::string_view clientNonce) {
  std::string message;
  message.append(kServerProofLabel).append(serverNonce).append("|").append(clientNonce);
  return Mac(key, message);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace zavro
