#pragma once
// What the process knows about its system, read once at start and never changed.

#include <string>

#include "live-tap/LiveTapCore/OsVersion.h"
#include "live-tap/platform/Platform.h"

namespace zavro::livetap {

struct SystemFacts {
  OsVersion osv;          // the macOS version
  bool supported = false; // process taps exist (macOS 14.2 or later)
  std::string macos;      // osv as "major.minor.patch"
};

SystemFacts readSystemFacts(const Platform& platform);

}  // namespace zavro::livetap
