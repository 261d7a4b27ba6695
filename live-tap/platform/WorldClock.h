#pragma once
// The clock the sessions wait on. On a real system it is the monotonic clock; a described world
// may run faster (`speed` world seconds per real second), so that tests of the sessions' waits
// (half-second tries, one- and two-second timers, quarter-second polls) run in a fraction of the
// time while everything keeps its proportions, the audio included.
//
// Threads: immutable after creation; any thread.

#include <chrono>

namespace zavro::livetap {

class WorldClock {
 public:
  using Duration = std::chrono::nanoseconds;
  using RealTime = std::chrono::steady_clock::time_point;

  explicit WorldClock(double speed = 1.0);

  double speed() const { return speed_; }
  // World time since the clock was made.
  Duration now() const;
  // The real moment at which the world reaches `worldTime`.
  RealTime realTimeAt(Duration worldTime) const;
  // How long `worldDuration` lasts in real time.
  Duration realDuration(Duration worldDuration) const;

 private:
  double speed_;
  RealTime start_;
};

}  // namespace zavro::livetap
