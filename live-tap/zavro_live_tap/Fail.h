#pragma once
// The standard fatal answer of zavro-live-tap.

#include <cstdint>
#include <string_view>

#include "live-tap/zavro_live_tap/Streams.h"

namespace zavro::livetap {

// Writes the "error" event line with "code", "message" and "status" to `streams.err` and returns
// `exitCode`, which the command then ends with.
int fail(const Streams& streams, std::string_view code, std::string_view message,
         std::int32_t status, int exitCode);

}  // namespace zavro::livetap
