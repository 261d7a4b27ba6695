#pragma once

#include <cstddef>
#include <string>

#include "common/Json.h"

namespace zavro {

// The value's text when it is a JSON string, cut to at most `limit` bytes; the empty string for any
// other type. A cut never splits a UTF-8 character: it backs off to the character's first byte, so
// a clipped text always serialises cleanly later (it travels to the app inside print events).
std::string Clip(const Json& value, size_t limit);

}  // namespace zavro
