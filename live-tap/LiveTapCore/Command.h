#pragma once
// The one command of a zavro-live-tap process, read from its arguments.
//
//   zavro-live-tap check | list | capture --pid <pid> | ptt | ptt-access [--request]
//
// Words are compared exactly. Anything the grammar does not accept is `help`, which the program
// answers with the usage text and exit code 64, before it looks at the operating system.

#include <cstdint>
#include <span>
#include <string_view>

namespace zavro::livetap {

struct Command {
  enum class Kind { capture, pttAccess, check, list, ptt, help };

  Kind kind = Kind::help;
  std::int32_t pid = 0;   // capture: the app's process id, always greater than 0
  bool request = false;   // pttAccess: also ask for the permission (shows the system prompt)

  friend bool operator==(const Command&, const Command&) = default;
};

// `args` is the argument list without the program name.
//   check / list            further words are ignored
//   ptt                     alone
//   ptt-access [--request]  nothing else
//   capture ... --pid N ... the first "--pid" counts; N is [+-]digits, fits in 32 bits, above 0
Command parseCommand(std::span<const std::string_view> args);

}  // namespace zavro::livetap
