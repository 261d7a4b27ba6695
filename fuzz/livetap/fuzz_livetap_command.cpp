// The command line: any argument list parses to one command, and what it accepts obeys the
// grammar (a capture always has a pid above 0 that came from the word after the first --pid).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "live-tap/LiveTapCore/Command.h"

using zavro::livetap::Command;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by NUL, as in an argv.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= text.size() && !text.empty();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const Command c = zavro::livetap::parseCommand(args);
  switch (c.kind) {
    case Command::Kind::capture: {
      if (c.pid <= 0 || args[0] != "capture") __builtin_trap();
      std::size_t flag = 0;
      while (args[flag] != "--pid") ++flag;
      std::string_view word = args[flag + 1];
      if (word.front() == '+') word.remove_prefix(1);
      while (word.size() > 1 && word.front() == '0') word.remove_prefix(1);
      if (word != std::to_string(c.pid)) __builtin_trap();
      break;
    }
    case Command::Kind::pttAccess:
      if (args[0] != "ptt-access" || args.size() != (c.request ? 2u : 1u)) __builtin_trap();
      break;
    case Command::Kind::check:
      if (args[0] != "check") __builtin_trap();
      break;
    case Command::Kind::list:
      if (args[0] != "list") __builtin_trap();
      break;
    case Command::Kind::ptt:
      if (args.size() != 1 || args[0] != "ptt") __builtin_trap();
      break;
    case Command::Kind::help:
      break;
  }
  return 0;
}
