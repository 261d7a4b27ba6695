#pragma once
// Push-to-talk control lines, written by the desktop app to the watcher's standard input:
//
//   bind key <code> <mods>      a keyboard key; <code> 0..511, <mods> 0..15 (PttMods raw)
//   bind button <n> <mods>      an extra mouse button, 3..32, counted from 1
//   unbind | capture on | capture off | stop
//
// Words are separated by runs of spaces (not tabs) and compared exactly; numbers are plain
// decimal digits, at most five. A modifier key bound as a key ignores <mods> (it becomes 0).

#include <cstdint>
#include <optional>
#include <string_view>

#include "live-tap/LiveTapCore/PttMods.h"

namespace zavro::livetap {

struct PttBinding {
  struct Target {
    enum class Kind { key, button };
    Kind kind = Kind::key;
    std::uint16_t keyCode = 0;      // kind key: the platform's virtual key code
    std::int64_t buttonNumber = 0;  // kind button: counted from 1

    static Target key(std::uint16_t code) { return {Kind::key, code, 0}; }
    static Target button(std::int64_t number) { return {Kind::button, 0, number}; }
    friend bool operator==(const Target&, const Target&) = default;
  };

  Target target;
  PttMods mods;  // must be held exactly

  friend bool operator==(const PttBinding&, const PttBinding&) = default;
};

struct PttControl {
  enum class Kind { bind, capture, unbind, stop, unknown };

  Kind kind = Kind::unknown;
  PttBinding binding;  // bind
  bool on = false;     // capture

  friend bool operator==(const PttControl&, const PttControl&) = default;
};

// A decimal number of one to five ASCII digits (leading zeros allowed, no sign) not above
// `maximum`; absent otherwise.
std::optional<std::int64_t> small(std::string_view text, std::int64_t maximum);

// One line (its line feed already removed); surrounding white space and line breaks are ignored.
PttControl parsePttControl(std::string_view line);

}  // namespace zavro::livetap
