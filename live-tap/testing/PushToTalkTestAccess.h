#pragma once
// Test seam: a control line handed to the push-to-talk watcher on its main loop, as its input
// thread hands it over, so that a test knows when it has been handled.

#include <string_view>

#include "live-tap/zavro_live_tap/PushToTalkTap.h"

namespace zavro::livetap {

struct PushToTalkTestAccess {
  // On the watcher's main loop.
  static void control(PushToTalkTap& watcher, std::string_view line) { watcher.control(line); }
};

}  // namespace zavro::livetap
