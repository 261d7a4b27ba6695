#pragma once
// Text conversions at the VST3 boundary: fixed 8-bit fields and UTF-16 (String128 and the W
// class info). Invalid input never fails: bad UTF-8 bytes and lone surrogates become U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace zavro::vst3 {

// Copies `text` into a zero-terminated, zero-padded 8-bit field of `capacity` bytes, cutting it
// when it does not fit.
void CopyToField(char* field, size_t capacity, std::string_view text);

// Writes `utf8` as zero-terminated, zero-padded UTF-16 into `capacity` code units, cutting it at
// a whole character when it does not fit.
void Utf8ToUtf16(char16_t* out, size_t capacity, std::string_view utf8);

// Reads zero-terminated UTF-16 of at most `capacity` code units (the terminator may be missing
// when the text fills the buffer) and returns it as UTF-8.
std::string Utf16ToUtf8(const char16_t* text, size_t capacity);

}  // namespace zavro::vst3
