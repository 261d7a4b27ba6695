#include "live-tap/platform/SimulatedMac.h"

namespace zavro::livetap {

bool SimulatedMac::preflightListenEventAccess() const {
  std::lock_guard guard(mutex_);
  return description_.inputMonitoring == SystemDescription::Access::granted;
}

bool SimulatedMac::requestListenEventAccess() {
  std::lock_guard guard(mutex_);
  using Access = SystemDescription::Access;
  if (description_.inputMonitoring == Access::undetermined) {
    description_.inputMonitoring = description_.allowOnPrompt ? Access::granted : Access::denied;
  }
  return description_.inputMonitoring == Access::granted;
}

}  // namespace zavro::livetap
