#pragma once
// The Linux machine the program runs on, as it is. It is not macOS: there is no macOS version
// (0.0.0), no process taps and no Input Monitoring permission to grant.

#include "live-tap/platform/Platform.h"

namespace zavro::livetap {

class LinuxPlatform final : public Platform {
 public:
  OsVersion osVersion() const override { return {}; }
  bool preflightListenEventAccess() const override { return false; }
  bool requestListenEventAccess() override { return false; }
};

}  // namespace zavro::livetap
