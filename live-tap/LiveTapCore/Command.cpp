#include "live-tap/LiveTapCore/Command.h"

#include <algorithm>
#include <limits>

namespace zavro::livetap {
namespace {

Command help() { return {}; }

// A process id: an optional single sign, then ASCII digits only, within 32 bits and above 0.
bool readPid(std::string_view word, std::int32_t& pid) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) return false;
  std::int64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Past the 32-bit range already; stop before the 64-bit value could overflow.
    if (value > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() || value <= 0) return false;
  pid = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

Command parseCommand(std::span<const std::string_view> args) {
  if (args.empty()) return help();
  const std::string_view first = args[0];
  if (first == "check") return {.kind = Command::Kind::check};
  if (first == "list") return {.kind = Command::Kind::list};
  if (first == "ptt") return args.size() == 1 ? Command{.kind = Command::Kind::ptt} : help();
  if (first == "ptt-access") {
    if (args.size() == 1) return {.kind = Command::Kind::pttAccess};
    if (args.size() == 2 && args[1] == "--request") {
      return {.kind = Command::Kind::pttAccess, .request = true};
    }
    return help();
  }
  if (first == "capture") {
    const auto flag = std::find(args.begin(), args.end(), std::string_view("--pid"));
    if (flag == args.end() || flag + 1 == args.end()) return help();
    std::int32_t pid = 0;
    if (!readPid(*(flag + 1), pid)) return help();
    return {.kind = Command::Kind::capture, .pid = pid};
  }
  return help();
}

}  // namespace zavro::livetap
