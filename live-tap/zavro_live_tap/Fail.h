#pragma once
// The standard fatal exit of zavro-live-tap.

#include <cstdint>
#include <string_view>

namespace zavro::livetap {

// Writes the "error" event line with "code", "message" and "status" to standard error, then ends
// the process with `exitCode` at once (no destructors run: other threads may still be working).
[[noreturn]] void fail(std::string_view code, std::string_view message, std::int32_t status,
                       int exitCode);

}  // namespace zavro::livetap
