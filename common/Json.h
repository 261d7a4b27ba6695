#pragma once
// JSON for everything the plug-in reads and writes.
//
// `Json` is nlohmann's default type, whose objects are sorted maps: every object the plug-in writes
// has its keys in ascending order. Never use `ordered_json` for anything written.
//
// Untrusted text is parsed without exceptions and read through the helpers below, which check a
// field's type before converting it (nlohmann's value()/get() throw on a mismatch, and an exception
// escaping into a host ends the user's session).

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zavro {

using Json = nlohmann::json;

// Arrays and objects nested deeper than this make a text invalid: the library copies, compares and
// writes values recursively, one stack frame per level, so a deep text from a saved state, the
// page or the app would otherwise overflow the stack of the thread that handles it.
inline constexpr int kMaxJsonDepth = 128;

// Parses without exceptions; no comments, no trailing commas, at most kMaxJsonDepth levels of
// nesting. Invalid text gives a discarded value, which is not an object.
Json ParseJson(std::string_view text);

// Compact text. `ascii` escapes every non-ASCII character as \uXXXX; otherwise UTF-8 is written as
// is. Invalid UTF-8 is replaced by U+FFFD either way, so this never throws.
std::string DumpJson(const Json& value, bool ascii = false);

// Field readers for an object `o` (any other value behaves like an empty object): the field when it
// is present with the right type, `fallback` otherwise.
std::string StringField(const Json& o, const char* key, std::string fallback = {});
bool BoolField(const Json& o, const char* key, bool fallback = false);
// The field whatever its type, or null.
Json AnyField(const Json& o, const char* key);
// True when the field is present and of the expected kind.
bool HasString(const Json& o, const char* key);
bool HasNumber(const Json& o, const char* key);
bool HasObject(const Json& o, const char* key);

}  // namespace zavro
