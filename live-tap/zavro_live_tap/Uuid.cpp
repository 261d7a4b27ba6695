#include "live-tap/zavro_live_tap/Uuid.h"

#include <cctype>

#include "common/RandomHex.h"

namespace zavro::livetap {

std::string newUuid() {
  std::string hex = RandomHex32();
  if (hex.size() < 32) return {};
  hex.resize(32);
  hex[12] = '4';                                           // version 4: random
  const char c = hex[16];
  const int nibble = c <= '9' ? c - '0' : c - 'a' + 10;
  hex[16] = "89ab"[nibble & 3];  // the RFC 4122 variant
  std::string uuid;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
    uuid += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i])));
  }
  return uuid;
}

}  // namespace zavro::livetap
