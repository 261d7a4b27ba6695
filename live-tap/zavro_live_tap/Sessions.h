#pragma once
// The commands that ask the system, dispatched once the command line and the version gate allow
// them. Each returns its exit code: `list` once it answered; the sessions once they end, when
// their threads may still be running (the program then ends the process at once).

#include <cstdint>

#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/Streams.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// `list`: the apps with audio processes, as one JSON array on standard output.
int runList(Platform& platform, const SystemFacts& facts, const Streams& streams);

// `capture --pid`: the capture session of one app (events on standard error, audio on standard
// output).
int runCapture(Platform& platform, const SystemFacts& facts, std::int32_t pid,
               const Streams& streams);

// `ptt`: the push-to-talk watcher (events on standard output).
int runPtt(Platform& platform, const SystemFacts& facts, const Streams& streams);

}  // namespace zavro::livetap
