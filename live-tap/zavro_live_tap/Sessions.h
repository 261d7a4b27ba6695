#pragma once
// The long-running and system-listing commands, dispatched once the command line and the version
// gate allow them. None of them returns: each ends the process with its own exit code.

#include <cstdint>

#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// `list`: the apps with Core Audio processes, as one JSON array on standard output.
[[noreturn]] void runList(Platform& platform, const SystemFacts& facts);

// `capture --pid`: the capture session of one app (events on standard error, audio on standard
// output).
[[noreturn]] void runCapture(Platform& platform, const SystemFacts& facts, std::int32_t pid);

// `ptt`: the push-to-talk watcher (events on standard output).
[[noreturn]] void runPtt(Platform& platform, const SystemFacts& facts);

}  // namespace zavro::livetap
