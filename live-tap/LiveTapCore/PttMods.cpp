#include "live-tap/LiveTapCore/PttMods.h"

#include <limits>

namespace zavro::livetap {

PttMods PttMods::fromEventFlags(std::uint64_t flags) {
  PttMods mods;
  if (flags & kEventFlagControl) mods.raw |= ctrl;
  if (flags & kEventFlagOption) mods.raw |= alt;
  if (flags & kEventFlagShift) mods.raw |= shift;
  if (flags & kEventFlagCommand) mods.raw |= meta;
  return mods;
}

bool isModifierKey(std::uint16_t keyCode) { return modifierDown(keyCode, 0).has_value(); }

std::optional<bool> modifierDown(std::uint16_t keyCode, std::uint64_t flags) {
  for (const PttModifierKey& key : pttModifierKeys) {
    if (key.keyCode == keyCode) return (flags & key.flagBit) != 0;
  }
  return std::nullopt;
}

std::int64_t humanButton(std::int64_t platformButton) {
  // The platform's numbers are small; the guard only keeps a nonsense value from overflowing.
  if (platformButton == std::numeric_limits<std::int64_t>::max()) return platformButton;
  return platformButton + 1;
}

}  // namespace zavro::livetap
