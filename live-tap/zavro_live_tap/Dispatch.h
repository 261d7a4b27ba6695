#pragma once
// Runs the one command of the process.
//
// Exit codes: 0 answered (check, ptt-access, list) or a session ended normally; 2 a fatal failure
// through `fail` (an old system for list and capture: "macos_too_old"); 3 the captured app is gone
// or push-to-talk could not start; 64 the command line could not be parsed. The program parses
// the command line before it makes the platform, so usage errors come before anything about the
// system and before the version gate.

#include "live-tap/LiveTapCore/Command.h"
#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/Streams.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// Returns the command's exit code (`help` writes the usage text).
int dispatch(Platform& platform, const SystemFacts& facts, const Command& command,
             const Streams& streams);

// Whether the command is one of the long-running sessions (capture, ptt), whose threads may still
// run when it returns.
bool isSession(const Command& command);

}  // namespace zavro::livetap
