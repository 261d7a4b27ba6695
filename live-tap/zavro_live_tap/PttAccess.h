#pragma once
// The `ptt-access` command: may this process listen to keyboard and mouse events (Input
// Monitoring)?

#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/Streams.h"

namespace zavro::livetap {

// Asks the platform (with `request`, through the call that may show the permission prompt),
// writes the "ptt_access" line with "granted" to standard output and returns the exit code, 0.
int pttAccess(Platform& platform, bool request, const Streams& streams);

}  // namespace zavro::livetap
