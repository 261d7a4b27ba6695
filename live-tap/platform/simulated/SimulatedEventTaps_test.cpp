// The simulated Mac's event taps: what a listen-only tap receives from the timeline, the disabled
// notice, and the physical state behind lost events.

#include "live-tap/platform/simulated/SimulatedEventTaps.h"

#include <gtest/gtest.h>

#include <vector>

#include "live-tap/platform/simulated/testing/SimulatedMacs.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;
using livetap::testing::makeMac;
using livetap::testing::runMainLoop;

// A tap watching keys, flag changes and other mouse buttons receives them in timeline order, with
// their fields, on the main loop; left clicks are not in its mask; the disabled notice switches it
// off (a key released meanwhile is lost to it) until it is enabled again; a lost event
// ("delivered": false) changes only what the session state reports; a second tap that was never
// enabled receives nothing, and the sleep notice reaches the workspace's observer.
TEST(SimulatedEventTaps, DeliversMaskedEventsWhileEnabled) {
  auto mac = makeMac(R"({"macos": "14.4", "speed": 10, "inputMonitoring": "granted",
    "timeline": [
      {"at": 3, "do": "key", "key": 96, "down": true, "flags": 256},
      {"at": 3, "do": "key", "key": 96, "down": true, "autorepeat": true},
      {"at": 3.1, "do": "button", "button": 2, "down": true, "flags": 8},
      {"at": 3.1, "do": "button", "button": 0, "down": true},
      {"at": 3.2, "do": "key", "key": 61, "down": true, "flags": 524352},
      {"at": 3.3, "do": "tapDisabled", "by": "userInput"},
      {"at": 3.4, "do": "key", "key": 96, "down": false},
      {"at": 3.6, "do": "key", "key": 5, "down": true, "delivered": false},
      {"at": 4.5, "do": "key", "key": 7, "down": true},
      {"at": 5, "do": "sleep"}]})");
  EventTaps& taps = mac->eventTaps();
  const std::uint64_t mask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) |
                             eventMaskBit(EventType::flagsChanged) |
                             eventMaskBit(EventType::otherMouseDown) |
                             eventMaskBit(EventType::otherMouseUp);
  std::vector<InputEvent> events;
  std::unique_ptr<EventTap> tap;
  tap = taps.createListenOnlyTap(mask, [&](const InputEvent& e) {
    events.push_back(e);
    // Re-enabled only after the lost key-up, as a slow session would.
    if (e.type == EventType::tapDisabledByUserInput) {
      mac->mainLoop().addRepeatingTimer(300ms, [&] { tap->enable(true); });
    }
  });
  ASSERT_NE(tap, nullptr);
  tap->enable(true);
  int otherTapEvents = 0;
  auto neverEnabled = taps.createListenOnlyTap(~0ull, [&](const InputEvent&) { ++otherTapEvents; });
  mac->workspace().observeWillSleep([&] { mac->mainLoop().quit(); });

  ASSERT_TRUE(runMainLoop(*mac, 20s));
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].type, EventType::keyDown);
  EXPECT_EQ(events[0].keycode, 96);
  EXPECT_EQ(events[0].flags, 256u);
  EXPECT_EQ(events[0].autorepeat, 0);
  EXPECT_EQ(events[1].type, EventType::keyDown);
  EXPECT_NE(events[1].autorepeat, 0);
  EXPECT_EQ(events[2].type, EventType::otherMouseDown);
  EXPECT_EQ(events[2].buttonNumber, 2);
  EXPECT_EQ(events[2].flags, 8u);
  EXPECT_EQ(events[3].type, EventType::flagsChanged);
  EXPECT_EQ(events[3].keycode, 61);
  EXPECT_EQ(events[3].flags, 524352u);
  EXPECT_EQ(events[4].type, EventType::tapDisabledByUserInput);
  EXPECT_EQ(events[5].type, EventType::keyDown);
  EXPECT_EQ(events[5].keycode, 7);
  EXPECT_EQ(otherTapEvents, 0);

  EXPECT_FALSE(taps.keyState(96));  // released while the tap was off
  EXPECT_TRUE(taps.keyState(5));    // pressed, the event lost
  EXPECT_TRUE(taps.keyState(61));
  EXPECT_TRUE(taps.buttonState(2));
  EXPECT_TRUE(taps.buttonState(0));
  EXPECT_FALSE(taps.buttonState(3));
  EXPECT_FALSE(taps.buttonState(1000));
}

}  // namespace
}  // namespace zavro::livetap
