#include "live-tap/LiveTapCore/Command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zavro::livetap {
namespace {

Command parseLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> owned;
  for (std::string w; in >> w;) owned.push_back(w);
  const std::vector<std::string_view> args(owned.begin(), owned.end());
  return parseCommand(args);
}

Command capture(std::int32_t pid) { return {.kind = Command::Kind::capture, .pid = pid}; }
Command of(Command::Kind kind, bool request = false) { return {.kind = kind, .request = request}; }
const Command kHelp = of(Command::Kind::help);

struct Case {
  std::string line;
  Command expected;
};

TEST(Command, ParsesEachCommandLine) {
  using K = Command::Kind;
  const Case cases[] = {
      {"", kHelp},
      {"bogus", kHelp},
      {"Check", kHelp},
      {"check", of(K::check)},
      {"check --pid 3 extra", of(K::check)},
      {"list", of(K::list)},
      {"list anything", of(K::list)},
      {"ptt", of(K::ptt)},
      {"ptt extra", kHelp},
      {"ptt-access", of(K::pttAccess, false)},
      {"ptt-access --request", of(K::pttAccess, true)},
      {"ptt-access --request extra", kHelp},
      {"ptt-access --other", kHelp},
      {"ptt-access --Request", kHelp},
      {"capture --pid 123", capture(123)},
      {"capture extra --pid 123", capture(123)},
      {"capture --pid 123 extra", capture(123)},
      {"capture --pid 12 --pid 13", capture(12)},
      {"capture --pid +42", capture(42)},
      {"capture --pid 007", capture(7)},
      {"capture --pid 2147483647", capture(2147483647)},
      {"capture --pid 2147483648", kHelp},
      {"capture --pid 4294967296", kHelp},
      {"capture --pid 99999999999999999999999", kHelp},
      {"capture", kHelp},
      {"capture --pid", kHelp},
      {"capture 5", kHelp},
      {"capture --PID 5", kHelp},
      {"capture --pid 0", kHelp},
      {"capture --pid -0", kHelp},
      {"capture --pid -7", kHelp},
      {"capture --pid -2147483648", kHelp},
      {"capture --pid 12x", kHelp},
      {"capture --pid 0x10", kHelp},
      {"capture --pid +", kHelp},
      {"capture --pid -", kHelp},
      {"capture --pid ++4", kHelp},
      {"capture --pid +-4", kHelp},
      {"capture --pid 1.5", kHelp},
      {"capture --pid --pid 5", kHelp},  // the word after the first --pid is "--pid"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseLine(c.line), c.expected) << "arguments: " << c.line;
  }
}

TEST(Command, ReadsWordsThatAreNotSplitOnSpaces) {
  // The arguments arrive already split; a word with a space in it is not a number.
  const std::vector<std::string_view> args{"capture", "--pid", "12 "};
  EXPECT_EQ(parseCommand(args), kHelp);
  const std::vector<std::string_view> empty{"capture", "--pid", ""};
  EXPECT_EQ(parseCommand(empty), kHelp);
  const std::vector<std::string_view> arabicDigits{"capture", "--pid", "\xD9\xA1\xD9\xA2"};
  EXPECT_EQ(parseCommand(arabicDigits), kHelp);
}

}  // namespace
}  // namespace zavro::livetap
