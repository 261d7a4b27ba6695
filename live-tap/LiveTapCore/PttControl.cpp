#include "live-tap/LiveTapCore/PttControl.h"

#include <array>

#include "live-tap/LiveTapCore/Text.h"

namespace zavro::livetap {
namespace {

PttControl control(PttControl::Kind kind, bool on = false) {
  PttControl c;
  c.kind = kind;
  c.on = on;
  return c;
}

}  // namespace

std::optional<std::int64_t> small(std::string_view text, std::int64_t maximum) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > maximum) return std::nullopt;
  return value;
}

PttControl parsePttControl(std::string_view line) {
  // More than four words never make a valid line, so a fifth is only counted.
  std::array<std::string_view, 4> words;
  std::size_t count = 0;
  std::string_view rest = trimSpacesAndLineBreaks(line);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    if (!word.empty()) {
      if (count == words.size()) return {};
      words[count++] = word;
    }
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }

  using Kind = PttControl::Kind;
  const PttControl unknown;
  if (count == 1 && words[0] == "unbind") return control(Kind::unbind);
  if (count == 1 && words[0] == "stop") return control(Kind::stop);
  if (count == 2 && words[0] == "capture") {
    if (words[1] == "on") return control(Kind::capture, true);
    if (words[1] == "off") return control(Kind::capture, false);
    return unknown;
  }
  if (count != 4 || words[0] != "bind") return unknown;

  const auto number = small(words[2], 511);
  auto mods = small(words[3], 15);
  if (!number || !mods) return unknown;
  PttBinding binding;
  if (words[1] == "key") {
    const auto code = static_cast<std::uint16_t>(*number);
    if (isModifierKey(code)) mods = 0;
    binding.target = PttBinding::Target::key(code);
  } else if (words[1] == "button") {
    if (*number < 3 || *number > 32) return unknown;
    binding.target = PttBinding::Target::button(*number);
  } else {
    return unknown;
  }
  binding.mods.raw = static_cast<std::uint32_t>(*mods);
  PttControl bind = control(Kind::bind);
  bind.binding = binding;
  return bind;
}

}  // namespace zavro::livetap
