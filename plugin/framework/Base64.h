#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding), as the editor page encodes message data.

#include <optional>
#include <string>
#include <string_view>

namespace zavro::framework {

// The decoded bytes, or nothing when the text is not padded base64: a multiple of four characters
// of the alphabet, with '=' only as the last one or two. The bits below the last whole byte are
// ignored (encoders write them as zero).
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

}  // namespace zavro::framework
