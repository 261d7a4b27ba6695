#include "live-tap/platform/simulated/SimulatedMac.h"

namespace zavro::livetap {

SimulatedMac::SimulatedMac(const SystemDescription& description)
    : SimulatedMac(description, std::make_unique<ScaledClock>(description.speed)) {}

SimulatedMac::SimulatedMac(const SystemDescription& description, std::unique_ptr<WorldClock> clock)
    : clock_(std::move(clock)),
      mainLoop_(*clock_),
      world_(std::make_unique<SimulatedWorld>(description, *clock_, mainLoop_)),
      audio_(*world_),
      workspace_(*world_),
      processes_(*world_),
      eventTaps_(*world_) {}

// The world goes first: its threads post to the main loop and read the clock.
SimulatedMac::~SimulatedMac() { world_.reset(); }

bool SimulatedMac::canTapApps() const {
  const OsVersion v = osVersion();
  return tapsSupported(v.major, v.minor);
}

}  // namespace zavro::livetap
