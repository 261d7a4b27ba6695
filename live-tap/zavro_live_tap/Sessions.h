#pragma once
// The commands that ask the system, dispatched once the command line and the version gate allow
// them. `list` answers and returns its exit code; the long-running ones end the process
// themselves with their own exit codes.

#include <cstdint>

#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// `list`: the apps with audio processes, as one JSON array on standard output.
int runList(Platform& platform, const SystemFacts& facts);

// `capture --pid`: the capture session of one app (events on standard error, audio on standard
// output).
[[noreturn]] void runCapture(Platform& platform, const SystemFacts& facts, std::int32_t pid);

// `ptt`: the push-to-talk watcher (events on standard output).
[[noreturn]] void runPtt(Platform& platform, const SystemFacts& facts);

}  // namespace zavro::livetap
