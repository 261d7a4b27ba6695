#pragma once
// Runs the one command of the process.
//
// Exit codes: 0 answered (check, ptt-access, list); 2 a fatal failure through `fail` (an old
// system for list and capture: "macos_too_old"); 3 the captured app is gone or push-to-talk could
// not start; 64 the command line could not be parsed. Usage errors are decided before the version
// gate.

#include <span>
#include <string_view>

#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

// `args` without the program name. Returns the exit code of the commands that end here; the
// long-running ones end the process themselves.
int dispatch(Platform& platform, const SystemFacts& facts, std::span<const std::string_view> args);

}  // namespace zavro::livetap
