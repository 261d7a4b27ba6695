// The pure rules of the Linux desktop platform: X11 keys, buttons and modifier flags as the
// push-to-talk matcher expects them, the app rule over a process table, and the stereo port match.

#include <gtest/gtest.h>

#include "live-tap/LiveTapCore/PttMods.h"
#include "live-tap/platform/linux/AppRule.h"
#include "live-tap/platform/linux/PortMatch.h"
#include "live-tap/platform/linux/X11Keys.h"

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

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

TEST(AppRule, ProcStatParsesCommandNamesWithSpacesAndParentheses) {
  const auto info = parseProcStat("4242 (Web (Content) x) S 4000 4242 4242 0 -1 4194560");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->command, "Web (Content) x");
  EXPECT_EQ(info->ppid, 4000);
  EXPECT_FALSE(parseProcStat("12 (cut"));
  EXPECT_FALSE(parseProcStat("12 (x) S"));
  EXPECT_FALSE(parseProcStat("12 (x) S -4"));
  EXPECT_FALSE(parseProcStat(""));
}

TEST(AppRule, TheAppIsTheTopmostAncestorRunningTheSameProgram) {
  ProcTable table;
  table[1] = {0, "init", "/sbin/init"};
  table[900] = {1, "bash", "/usr/bin/bash"};
  table[1000] = {900, "browser", "/opt/browser/browser"};
  table[1001] = {1000, "browser", "/opt/browser/browser"};   // zygote
  table[1002] = {1001, "browser", "/opt/browser/browser"};   // audio helper
  table[1100] = {900, "paplay", "/usr/bin/paplay"};           // started by a shell
  table[1200] = {1100, "x", ""};                              // no executable path
  table[1201] = {1200, "x", ""};                              // same command name
  table[1300] = {5555, "orphan", "/usr/bin/orphan"};          // parent not in the table
  table[1400] = {1401, "loop", "/l"};
  table[1401] = {1400, "loop", "/l"};
  EXPECT_EQ(appPidOf(1002, table), 1000);
  EXPECT_EQ(appPidOf(1000, table), 1000);
  EXPECT_EQ(appPidOf(1100, table), 1100);
  EXPECT_EQ(appPidOf(1201, table), 1200);
  EXPECT_EQ(appPidOf(1300, table), 1300);
  EXPECT_EQ(appPidOf(7777, table), 7777);  // not in the table at all
  const std::int32_t looped = appPidOf(1400, table);
  EXPECT_TRUE(looped == 1400 || looped == 1401);  // ends, whatever it lands on
}

TEST(AppRule, TheNearestProcessWithAWindowComesFirst) {
  ProcTable table;
  table[1] = {0, "init", "/sbin/init"};
  table[800] = {1, "xterm", "/usr/bin/xterm"};                // a window
  table[900] = {800, "bash", "/usr/bin/bash"};
  table[1100] = {900, "mpv", "/usr/bin/mpv"};                 // started from the terminal
  table[1000] = {1, "browser", "/opt/browser/browser"};       // a window
  table[1001] = {1000, "browser", "/opt/browser/browser"};
  table[1002] = {1001, "browser", "/opt/browser/browser"};    // audio helper
  table[1200] = {1, "game", "/opt/game"};                     // a window of its own
  table[1300] = {1, "daemon", "/usr/bin/daemon"};             // no window anywhere above
  table[1301] = {1300, "daemon", "/usr/bin/daemon"};
  const std::unordered_set<std::int32_t> windowed{800, 1000, 1200};
  EXPECT_EQ(appPidOf(1100, table, windowed), 800);
  EXPECT_EQ(appPidOf(1002, table, windowed), 1000);
  EXPECT_EQ(appPidOf(1200, table, windowed), 1200);
  EXPECT_EQ(appPidOf(1301, table, windowed), 1300);  // the program rule, as without X
  EXPECT_EQ(appPidOf(1100, table), 1100);            // no X server: the player is its own app
}

TEST(AppRule, ProgramNameIsTheExecutablesFileName) {
  EXPECT_EQ(programName({1, "Web Content", "/opt/firefox/firefox-bin"}), "firefox-bin");
  EXPECT_EQ(programName({1, "paplay", ""}), "paplay");
  EXPECT_EQ(programName({1, "odd", "/trailing/"}), "odd");
}

TEST(PortMatch, ChannelsGoToTheirSideMonoAndCentreToBoth) {
  struct Case {
    const char* channel;
    PortSides sides;
  };
  const Case cases[] = {{"FL", {true, false}},  {"FR", {false, true}},  {"MONO", {true, true}},
                        {"FC", {true, true}},   {"RL", {true, false}},  {"SR", {false, true}},
                        {"LFE", {false, false}}, {"", {true, true}},    {"AUX3", {true, true}}};
  for (const Case& c : cases) EXPECT_EQ(captureSides(c.channel), c.sides) << c.channel;
}

}  // namespace
}  // namespace zavro::livetap
