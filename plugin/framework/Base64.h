#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding), as the editor page encodes message data.

#include <optional>
#include <string>
#include <string_view>

namespace zavro::framework {

// The decoded bytes, or nothing when the text is not canonical padded base64.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

}  // namespace zavro::framework
