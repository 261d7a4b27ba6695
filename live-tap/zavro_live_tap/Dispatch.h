#pragma once
// Runs the one command of the process.
//
// Exit codes: 0 answered (check, ptt-access, list); 2 a fatal failure through `fail` (an old
// system for list and capture: "macos_too_old"); 3 the captured app is gone or push-to-talk could
// not start; 64 the command line could not be parsed. `main` parses the command line before it
// reads the system, so usage errors come before the system description and the version gate.

#include "live-tap/LiveTapCore/Command.h"
#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// Returns the exit code of the commands that end here (`help` writes the usage text); the
// long-running ones end the process themselves.
int dispatch(Platform& platform, const SystemFacts& facts, const Command& command);

}  // namespace zavro::livetap
