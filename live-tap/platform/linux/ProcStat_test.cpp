// The command name, the state and the parent from a /proc/<pid>/stat line, whatever the command name holds.

#include "live-tap/platform/linux/ProcStat.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

TEST(ProcStat, ReadsTheCommandAndTheParent) {
  struct Case {
    const char* line;
    std::optional<std::string> command;  // absent: the line is refused
    std::int32_t parent;
    bool ended;
  } const cases[] = {
      {"42 (bash) S 7 42 42 0 -1", "bash", 7, false},
      {"42 (my prog) R 1234 42", "my prog", 1234, false},
      {"4242 (Web (Content) x) S 4000 4242 4242 0 -1 4194560", "Web (Content) x", 4000, false},
      {"42 (a) b) (c) S 99 1", "a) b) (c", 99, false},  // the name itself holds ") "
      {"42 ()) S 5 1", ")", 5, false},
      {"2 (kthreadd) S 0 0 0", "kthreadd", 0, false},
      {"77 (player) Z 76 77", "player", 76, true},  // exited, not reaped yet
      {"77 (Z) X 76 77", "Z", 76, true},
      {"77 (Z) T 76 77", "Z", 76, false},  // stopped is alive
      {"42 (x) S", std::nullopt, 0, false},
      {"42 (x) S x1 3", std::nullopt, 0, false},
      {"12 (x) S -4", std::nullopt, 0, false},
      {"12 (cut", std::nullopt, 0, false},
      {"42 bash S 7", std::nullopt, 0, false},
      {"", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    const std::optional<ProcStat> stat = parseProcStat(c.line);
    ASSERT_EQ(stat.has_value(), c.command.has_value()) << c.line;
    if (!stat) continue;
    EXPECT_EQ(stat->command, *c.command) << c.line;
    EXPECT_EQ(stat->ppid, c.parent) << c.line;
    EXPECT_EQ(stat->ended(), c.ended) << c.line;
  }
}

}  // namespace
}  // namespace zavro::livetap
