// X11 keys, buttons and modifier flags as the push-to-talk matcher expects them: the Mac's
// virtual key codes by position, its button numbers and its flags word.

#include "live-tap/platform/linux/X11Keys.h"

#include "live-tap/LiveTapCore/PttMods.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(X11Keys, PositionsMapToTheMacsVirtualKeyCodes) {
  struct Case {
    std::uint32_t x11;
    std::optional<std::uint16_t> mac;
  };
  const Case cases[] = {
      {38, 0},     // A
      {71, 96},    // F5
      {67, 122},   // F1
      {96, 111},   // F12
      {65, 49},    // Space
      {36, 36},    // Return
      {9, 53},     // Escape
      {37, 59},    // left Control
      {105, 62},   // right Control
      {50, 56},    // left Shift
      {64, 58},    // left Alt: Option
      {108, 61},   // AltGr: right Option
      {133, 55},   // left Super: Command
      {134, 54},   // right Super
      {111, 126},  // Up
      {118, 114},  // Insert: Help
      {8, std::nullopt},    // evdev 0: no key
      {3, std::nullopt},    // below the evdev offset
      {255, std::nullopt},  // nothing there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x11::macKeyCode(c.x11), c.mac) << "X keycode " << c.x11;
    if (c.mac && c.x11 != 118) {
      EXPECT_EQ(x11::x11Keycode(*c.mac), c.x11) << "Mac " << *c.mac;
    }
  }
  EXPECT_EQ(x11::x11Keycode(0xFFFF), std::nullopt);
}

TEST(X11Keys, EveryMacCodeComesFromOneXKeyExceptHelp) {
  int helpSources = 0;
  for (std::uint32_t x = 0; x < 256; ++x) {
    const auto mac = x11::macKeyCode(x);
    if (!mac) continue;
    if (*mac == 114) {
      ++helpSources;
      continue;
    }
    EXPECT_EQ(x11::x11Keycode(*mac), x) << "Mac " << *mac << " has two X keys";
  }
  EXPECT_EQ(helpSources, 2);  // Insert and Help
}

TEST(X11Keys, ButtonsAreNumberedAsTheMacNumbersOtherButtons) {
  struct Case {
    std::uint32_t x11;
    std::optional<std::uint32_t> platform;
  };
  const Case cases[] = {{1, std::nullopt}, {2, 2}, {3, std::nullopt}, {4, std::nullopt},
                        {7, std::nullopt}, {8, 3}, {9, 4},            {10, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(x11::platformButton(c.x11), c.platform) << "X button " << c.x11;
    if (c.platform) {
      EXPECT_EQ(x11::x11Button(*c.platform), c.x11);
      // People count from 1: back is 4, forward 5, middle 3.
      EXPECT_EQ(humanButton(*c.platform), c.x11 == 2 ? 3 : c.x11 - 4);
    }
  }
  EXPECT_EQ(x11::x11Button(0), std::nullopt);
  EXPECT_EQ(x11::x11Button(1), std::nullopt);
}

TEST(X11Keys, ModifierStateGivesTheMacsFlagsWord) {
  x11::ModifierState state;
  EXPECT_FALSE(state.update(96, true));  // F5 is no modifier
  EXPECT_EQ(state.flags(), 0u);
  EXPECT_TRUE(state.update(62, true));  // right Control
  EXPECT_TRUE(state.update(56, true));  // left Shift
  EXPECT_EQ(state.flags(), 0x40000u | 0x2000u | 0x20000u | 0x2u);
  EXPECT_EQ(PttMods::fromEventFlags(state.flags()).raw, PttMods::ctrl | PttMods::shift);
  EXPECT_EQ(modifierDown(62, state.flags()), true);
  EXPECT_EQ(modifierDown(59, state.flags()), false);  // left Control is not held

  EXPECT_TRUE(state.update(62, false));
  EXPECT_EQ(state.flags(), 0x20000u | 0x2u);
  EXPECT_EQ(modifierDown(62, state.flags()), false);

  state.update(55, true);  // Super: Command
  state.update(61, true);  // AltGr: right Option
  EXPECT_EQ(PttMods::fromEventFlags(state.flags()).raw,
            PttMods::shift | PttMods::meta | PttMods::alt);
  EXPECT_TRUE(state.held(61));
  state.clear();
  EXPECT_EQ(state.flags(), 0u);
  EXPECT_TRUE(x11::isFlagsKey(57));  // Caps Lock changes flags, as on the Mac
  EXPECT_FALSE(x11::isFlagsKey(96));
}

}  // namespace
}  // namespace zavro::livetap
