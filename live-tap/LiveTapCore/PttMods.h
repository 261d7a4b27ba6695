#pragma once
// Modifier keys for push-to-talk: the modifier set a binding requires, and the modifier keys
// themselves, which the system reports through flag changes instead of key downs and ups.
//
// Key codes are the platform's 16-bit virtual key codes; event flags its 64-bit flags word.

#include <array>
#include <cstdint>
#include <optional>

namespace zavro::livetap {

// Control, Option, Shift and Command as the raw values 1, 2, 4 and 8 (so raw runs 0 to 15).
struct PttMods {
  static constexpr std::uint32_t ctrl = 1;
  static constexpr std::uint32_t alt = 2;
  static constexpr std::uint32_t shift = 4;
  static constexpr std::uint32_t meta = 8;

  std::uint32_t raw = 0;

  // The four flags present in an event-flags word; every other flag (Caps Lock, Fn, numeric pad,
  // device-dependent bits) is ignored.
  static PttMods fromEventFlags(std::uint64_t flags);

  friend bool operator==(const PttMods&, const PttMods&) = default;
};

// Platform event-flag masks of the four modifiers.
inline constexpr std::uint64_t kEventFlagShift = 0x20000;
inline constexpr std::uint64_t kEventFlagControl = 0x40000;
inline constexpr std::uint64_t kEventFlagOption = 0x80000;
inline constexpr std::uint64_t kEventFlagCommand = 0x100000;

// A modifier key and the device-dependent flag bit set while that very key is held.
struct PttModifierKey {
  std::uint16_t keyCode;
  std::uint64_t flagBit;
};

inline constexpr std::array<PttModifierKey, 9> pttModifierKeys{{
    {59, 0x1},       // left Control
    {62, 0x2000},    // right Control
    {56, 0x2},       // left Shift
    {60, 0x4},       // right Shift
    {55, 0x8},       // left Command
    {54, 0x10},      // right Command
    {58, 0x20},      // left Option
    {61, 0x40},      // right Option
    {63, 0x800000},  // Fn
}};

bool isModifierKey(std::uint16_t keyCode);

// Whether the modifier key is held according to `flags`; absent for a key that is not a modifier.
std::optional<bool> modifierDown(std::uint16_t keyCode, std::uint64_t flags);

// Mouse buttons as people count them: the platform's button number plus 1 (middle is 3).
std::int64_t humanButton(std::int64_t platformButton);

}  // namespace zavro::livetap
