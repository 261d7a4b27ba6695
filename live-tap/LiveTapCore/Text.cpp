#include "live-tap/LiveTapCore/Text.h"

#include <cstdint>

namespace zavro::livetap {
namespace {

bool isSpaceSeparatorOrTab(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isSpaceOrLineBreak(char32_t c) {
  return isSpaceSeparatorOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Decodes the code point that starts at `text[0]`; its length in bytes, or 0 when the bytes there
// are not one well-formed sequence.
std::size_t decode(std::string_view text, char32_t& out) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not well formed.
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  out = c;
  return length;
}

template <class InSet>
std::string_view trim(std::string_view text, InSet inSet) {
  char32_t c = 0;
  while (!text.empty()) {
    const std::size_t n = decode(text, c);
    if (n == 0 || !inSet(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // The last code point starts at most three continuation bytes before the end.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const std::size_t n = decode(text.substr(start), c);
    if (n == 0 || start + n != text.size() || !inSet(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace

std::string_view trimSpaces(std::string_view text) { return trim(text, isSpaceSeparatorOrTab); }

std::string_view trimSpacesAndLineBreaks(std::string_view text) {
  return trim(text, isSpaceOrLineBreak);
}

}  // namespace zavro::livetap
