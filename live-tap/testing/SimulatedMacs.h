#pragma once
// Test helpers: a simulated Mac from description text, and running its main loop on the test's
// thread until a task quits it (or a world-time limit, so a test that waits in vain fails instead
// of hanging).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "live-tap/platform/simulated/SimulatedMac.h"
#include "live-tap/platform/simulated/SystemDescription.h"

namespace zavro::livetap::testing {

inline std::unique_ptr<SimulatedMac> makeMac(const std::string& text) {
  SystemDescription d;
  std::string reason;
  EXPECT_TRUE(parseSystemDescription(text, d, reason)) << reason;
  return std::make_unique<SimulatedMac>(d);
}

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
