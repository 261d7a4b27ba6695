// Control lines of capture and push-to-talk: any line parses, and every accepted binding lies
// within the grammar's bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "live-tap/LiveTapCore/Control.h"
#include "live-tap/LiveTapCore/PttControl.h"
#include "live-tap/LiveTapCore/PttMatcher.h"
#include "live-tap/LiveTapCore/PttMods.h"

using namespace zavro::livetap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  // A recognised control line holds its word.
  static constexpr std::string_view kWords[] = {"pause", "resume", "stop"};
  const Control control = parseControl(line);
  if (control != Control::unknown &&
      line.find(kWords[static_cast<int>(control)]) == std::string_view::npos) {
    __builtin_trap();
  }

  const PttControl ptt = parsePttControl(line);
  if (ptt.kind == PttControl::Kind::bind) {
    const PttBinding& b = ptt.binding;
    if (b.mods.raw > 15) __builtin_trap();
    if (b.target.kind == PttBinding::Target::Kind::key) {
      if (b.target.keyCode > 511) __builtin_trap();
      if (isModifierKey(b.target.keyCode) && b.mods.raw != 0) __builtin_trap();
    } else if (b.target.buttonNumber < 3 || b.target.buttonNumber > 32) {
      __builtin_trap();
    }
    // A fresh binding reports nothing until its target is pressed.
    PttMatcher matcher;
    if (matcher.rebind(b) != PttOut::none || matcher.physical(false) != PttOut::none) {
      __builtin_trap();
    }
  }
  return 0;
}
