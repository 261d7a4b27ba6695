#include "live-tap/platform/WorldClock.h"

namespace zavro::livetap {

WorldClock::WorldClock(double speed)
    : speed_(speed > 0 ? speed : 1.0), start_(std::chrono::steady_clock::now()) {}

WorldClock::Duration WorldClock::now() const {
  const auto real = std::chrono::steady_clock::now() - start_;
  return Duration(static_cast<Duration::rep>(static_cast<double>(Duration(real).count()) * speed_));
}

WorldClock::RealTime WorldClock::realTimeAt(Duration worldTime) const {
  return start_ + realDuration(worldTime);
}

WorldClock::Duration WorldClock::realDuration(Duration worldDuration) const {
  return Duration(
      static_cast<Duration::rep>(static_cast<double>(worldDuration.count()) / speed_));
}

}  // namespace zavro::livetap
