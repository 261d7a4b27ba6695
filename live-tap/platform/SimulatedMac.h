#pragma once
// A simulated macOS: answers from a SystemDescription instead of the machine.

#include <mutex>

#include "live-tap/platform/Platform.h"
#include "live-tap/platform/SystemDescription.h"

namespace zavro::livetap {

class SimulatedMac final : public Platform {
 public:
  explicit SimulatedMac(SystemDescription description) : description_(description) {}

  OsVersion osVersion() const override { return description_.macos; }
  bool preflightListenEventAccess() const override;
  // Undetermined: the prompt shows and the description's answer decides, for the rest of the
  // process (the system remembers the decision).
  bool requestListenEventAccess() override;

 private:
  mutable std::mutex mutex_;
  SystemDescription description_;
};

}  // namespace zavro::livetap
