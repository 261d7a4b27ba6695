#pragma once
// The `check` command: whether process taps are available here.

#include "live-tap/zavro_live_tap/Streams.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// Writes the "check" line ("supported", "macos") to standard output; returns the exit code, 0.
// No version gate: an older system answers with "supported" false.
int check(const SystemFacts& facts, const Streams& streams);

}  // namespace zavro::livetap
