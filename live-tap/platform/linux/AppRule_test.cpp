// Which process is the app on a Linux desktop, and its name, over a snapshot of the process table.

#include "live-tap/platform/linux/AppRule.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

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

}  // namespace
}  // namespace zavro::livetap
