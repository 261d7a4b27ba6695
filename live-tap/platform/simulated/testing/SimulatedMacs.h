#pragma once
// Test helpers: simulated Macs from description text, on a clock running at the description's
// speed or on one the test steps, and running a main loop on the test's thread until a task quits
// it (or a world-time limit, so that a test that waits in vain fails instead of hanging).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "live-tap/platform/simulated/SimulatedMac.h"
#include "live-tap/platform/simulated/SystemDescription.h"
#include "live-tap/platform/simulated/WorldClock.h"

namespace zavro::livetap::testing {

inline SystemDescription describe(const std::string& text) {
  SystemDescription d;
  std::string reason;
  EXPECT_TRUE(parseSystemDescription(text, d, reason)) << reason;
  return d;
}

inline std::unique_ptr<SimulatedMac> makeMac(const std::string& text) {
  return std::make_unique<SimulatedMac>(describe(text));
}

// A simulated Mac whose clock stands still until the test moves it (WorldClock.h). Its main
// thread works to the clock until it waits in the main loop, or until `release` when no loop runs.
class SteppedMac {
 public:
  explicit SteppedMac(const std::string& text) {
    auto clock = std::make_unique<SteppedClock>();
    clock_ = clock.get();
    mac_ = std::make_unique<SimulatedMac>(describe(text), std::move(clock));
  }

  SimulatedMac& mac() { return *mac_; }
  SteppedClock& clock() { return *clock_; }
  Clock::Duration now() const { return clock_->now(); }

  // Moves the world to `time`, settling at every deadline on the way; false (with a failure)
  // when it does not settle.
  [[nodiscard]] bool advanceTo(Clock::Duration time) {
    const bool settled = clock_->advanceTo(time);
    EXPECT_TRUE(settled) << "the world did not settle at " << clock_->now().count() << " ns";
    return settled;
  }
  [[nodiscard]] bool advanceBy(Clock::Duration by) { return advanceTo(now() + by); }

 private:
  SteppedClock* clock_ = nullptr;  // the mac's
  std::unique_ptr<SimulatedMac> mac_;
};

// Runs the loop until something calls quit; false when `worldLimit` passed first. Once per
// platform (the limit's timer stays with the loop).
inline bool runMainLoop(Platform& platform, Clock::Duration worldLimit) {
  bool limitReached = false;
  MainLoop& loop = platform.mainLoop();
  loop.addRepeatingTimer(worldLimit, [&] {
    limitReached = true;
    loop.quit();
  });
  loop.run();
  return !limitReached;
}

}  // namespace zavro::livetap::testing
