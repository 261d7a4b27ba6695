#pragma once
// The usage text, written to standard error when the command line cannot be parsed.

#include <string_view>

#include "live-tap/zavro_live_tap/Streams.h"

namespace zavro::livetap {

inline constexpr std::string_view kUsageText =
    "usage: zavro-live-tap check | list | capture --pid <pid> | ptt | ptt-access [--request]\n";
inline constexpr int kUsageExitCode = 64;

// Writes the usage text and returns the exit code for it.
int usage(const Streams& streams);

}  // namespace zavro::livetap
