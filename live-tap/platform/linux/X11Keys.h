#pragma once
// X11 input as the push-to-talk matcher expects it: the Mac's virtual key codes, event flags and
// mouse button numbers, from X11 keycodes and buttons. Pure logic, no X calls.
//
// Key codes. X servers that use the evdev keymap rules (every current Xorg, Xvfb and XWayland)
// number each key by its position: the X keycode is the kernel's evdev code plus 8, whatever the
// layout. The Mac's virtual key codes are positional too (named after the US layout), so the
// mapping is a fixed table from position to position: the key in the A position is 0, F5 is 96,
// right Alt is 61 (right Option). Keys the Mac keyboard has no code for map to nothing and are
// never reported. Notable choices:
//   - Super (the "Windows" key) is Command: left 55, right 54; Alt is Option: left 58, right 61
//     (AltGr included); Control 59/62; Shift 56/60; Caps Lock 57. There is no Fn key on X.
//   - Insert is the Mac's Help key (114), which sits in Insert's place on full Mac keyboards;
//     Num Lock is the keypad's Clear (71); the ISO key beside left Shift is 10.
// Modifier keys arrive as "flags changed" events (as on the Mac), carrying the flags word that the
// keys held at that moment give; every other key arrives as key down and key up with that word.
//
// Buttons. X numbers the middle button 2, the wheel 4 to 7, back 8 and forward 9, further buttons
// 10 and up. The Mac's "other mouse" buttons are numbered from 0 with the middle button 2, and
// people count them from 1 (middle 3, back 4, forward 5). Left and right (X 1 and 3) are not
// "other" buttons and the wheel steps are not buttons at all: they map to nothing.

#include <array>
#include <cstdint>
#include <optional>

namespace zavro::livetap::x11 {

// The Mac virtual key code of an X keycode; absent for keys without one.
std::optional<std::uint16_t> macKeyCode(std::uint32_t x11Keycode);
// The X keycode of a Mac virtual key code (the first in X order when several map to it).
std::optional<std::uint32_t> x11Keycode(std::uint16_t macKeyCode);

// The Mac's platform button number (middle 2) of an X button; absent for left, right and wheel.
std::optional<std::uint32_t> platformButton(std::uint32_t x11Button);
// The X button of a platform button number; absent when X has none.
std::optional<std::uint32_t> x11Button(std::uint32_t platformButton);

// Whether the Mac key code is one the Mac reports through "flags changed" (the modifiers and Caps
// Lock).
bool isFlagsKey(std::uint16_t macKeyCode);

// The modifier keys held, as the flags word of the Mac's events: the device-independent mask of
// each class (Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000, Caps Lock 0x10000)
// plus the device-dependent bit of each held key (left Control 0x1, right Option 0x40, ...).
// Raw X events carry no modifier state, so the watcher keeps one of these from the raw stream.
class ModifierState {
 public:
  // A key went down or up; returns true when it is one of the flags keys (and so changed the word).
  bool update(std::uint16_t macKeyCode, bool down);
  bool held(std::uint16_t macKeyCode) const;
  std::uint64_t flags() const;
  void clear() { held_ = 0; }

 private:
  std::uint32_t held_ = 0;  // one bit per entry of the flags-key table
};

}  // namespace zavro::livetap::x11
