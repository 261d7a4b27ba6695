#include "live-tap/platform/linux/X11Keys.h"

#include <utility>

namespace zavro::livetap::x11 {
namespace {

// evdev code -> Mac virtual key code. X keycodes are these plus 8.
constexpr std::pair<std::uint16_t, std::uint16_t> kKeys[] = {
    {1, 53},    // Escape
    {2, 18},    {3, 19},  {4, 20},  {5, 21},  {6, 23},  {7, 22},  {8, 26},  {9, 28},  {10, 25},
    {11, 29},   // 1..9, 0
    {12, 27},   // minus
    {13, 24},   // equal
    {14, 51},   // Backspace (the Mac's Delete)
    {15, 48},   // Tab
    {16, 12},   {17, 13}, {18, 14}, {19, 15}, {20, 17}, {21, 16}, {22, 32}, {23, 34}, {24, 31},
    {25, 35},   // Q W E R T Y U I O P
    {26, 33},   // [
    {27, 30},   // ]
    {28, 36},   // Return
    {29, 59},   // left Control
    {30, 0},    {31, 1},  {32, 2},  {33, 3},  {34, 5},  {35, 4},  {36, 38}, {37, 40}, {38, 37},
    // A S D F G H J K L
    {39, 41},   // ;
    {40, 39},   // '
    {41, 50},   // `
    {42, 56},   // left Shift
    {43, 42},   // backslash
    {44, 6},    {45, 7},  {46, 8},  {47, 9},  {48, 11}, {49, 45}, {50, 46},  // Z X C V B N M
    {51, 43},   // ,
    {52, 47},   // .
    {53, 44},   // /
    {54, 60},   // right Shift
    {55, 67},   // keypad *
    {56, 58},   // left Alt: Option
    {57, 49},   // Space
    {58, 57},   // Caps Lock
    {59, 122},  {60, 120}, {61, 99}, {62, 118}, {63, 96}, {64, 97}, {65, 98}, {66, 100},
    {67, 101},  {68, 109},  // F1..F10
    {69, 71},   // Num Lock: keypad Clear
    {71, 89},   {72, 91}, {73, 92},  // keypad 7 8 9
    {74, 78},   // keypad -
    {75, 86},   {76, 87}, {77, 88},  // keypad 4 5 6
    {78, 69},   // keypad +
    {79, 83},   {80, 84}, {81, 85},  // keypad 1 2 3
    {82, 82},   // keypad 0
    {83, 65},   // keypad .
    {86, 10},   // the ISO key beside left Shift
    {87, 103},  // F11
    {88, 111},  // F12
    {89, 94},   // JIS underscore (RO)
    {96, 76},   // keypad Enter
    {97, 62},   // right Control
    {98, 75},   // keypad /
    {100, 61},  // right Alt (AltGr): right Option
    {102, 115},  // Home
    {103, 126},  // Up
    {104, 116},  // Page Up
    {105, 123},  // Left
    {106, 124},  // Right
    {107, 119},  // End
    {108, 125},  // Down
    {109, 121},  // Page Down
    {110, 114},  // Insert: Help
    {111, 117},  // Delete (forward)
    {113, 74},   // Mute
    {114, 73},   // Volume Down
    {115, 72},   // Volume Up
    {117, 81},   // keypad =
    {121, 95},   // keypad , (JIS)
    {124, 93},   // Yen
    {125, 55},   // left Super: Command
    {126, 54},   // right Super: right Command
    {138, 114},  // Help
    {183, 105},  {184, 107}, {185, 113}, {186, 106}, {187, 64}, {188, 79}, {189, 80},
    {190, 90},   // F13..F20
};
constexpr std::uint32_t kEvdevOffset = 8;

struct FlagsKey {
  std::uint16_t macKeyCode;
  std::uint64_t classMask;
  std::uint64_t deviceBit;
};
constexpr FlagsKey kFlagsKeys[] = {
    {59, 0x40000, 0x1},    {62, 0x40000, 0x2000},  // Control
    {56, 0x20000, 0x2},    {60, 0x20000, 0x4},     // Shift
    {55, 0x100000, 0x8},   {54, 0x100000, 0x10},   // Command
    {58, 0x80000, 0x20},   {61, 0x80000, 0x40},    // Option
    {57, 0x10000, 0x0},                            // Caps Lock
};

int flagsIndex(std::uint16_t macKeyCode) {
  for (int i = 0; i < static_cast<int>(std::size(kFlagsKeys)); ++i) {
    if (kFlagsKeys[i].macKeyCode == macKeyCode) return i;
  }
  return -1;
}

}  // namespace

std::optional<std::uint16_t> macKeyCode(std::uint32_t x11Keycode) {
  if (x11Keycode < kEvdevOffset) return std::nullopt;
  const std::uint32_t evdev = x11Keycode - kEvdevOffset;
  for (const auto& [code, mac] : kKeys) {
    if (code == evdev) return mac;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> x11Keycode(std::uint16_t macKeyCode) {
  for (const auto& [code, mac] : kKeys) {
    if (mac == macKeyCode) return code + kEvdevOffset;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> platformButton(std::uint32_t x11Button) {
  if (x11Button == 2) return 2;
  if (x11Button >= 8) return x11Button - 5;  // back 8 is 3, forward 9 is 4
  return std::nullopt;                       // left, right, wheel
}

std::optional<std::uint32_t> x11Button(std::uint32_t platformButton) {
  if (platformButton == 2) return 2;
  if (platformButton >= 3) return platformButton + 5;
  return std::nullopt;
}

bool isFlagsKey(std::uint16_t macKeyCode) { return flagsIndex(macKeyCode) >= 0; }

bool ModifierState::update(std::uint16_t macKeyCode, bool down) {
  const int i = flagsIndex(macKeyCode);
  if (i < 0) return false;
  if (down) {
    held_ |= 1u << i;
  } else {
    held_ &= ~(1u << i);
  }
  return true;
}

bool ModifierState::held(std::uint16_t macKeyCode) const {
  const int i = flagsIndex(macKeyCode);
  return i >= 0 && (held_ & (1u << i)) != 0;
}

std::uint64_t ModifierState::flags() const {
  std::uint64_t flags = 0;
  for (int i = 0; i < static_cast<int>(std::size(kFlagsKeys)); ++i) {
    if ((held_ & (1u << i)) != 0) flags |= kFlagsKeys[i].classMask | kFlagsKeys[i].deviceBit;
  }
  return flags;
}

}  // namespace zavro::livetap::x11
