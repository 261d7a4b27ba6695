// A push-to-talk session as a stream of control lines and input events: every line of the input
// is either a control line, as the desktop app writes them, or (when it starts with '#') one input
// event made from its bytes. Whatever arrives, the matcher reports each transition exactly once:
// "down" only while up, "up" only while down, and its state follows what it reported.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "live-tap/LiveTapCore/PttControl.h"
#include "live-tap/LiveTapCore/PttMatcher.h"
#include "live-tap/LiveTapCore/PttMods.h"

using namespace zavro::livetap;

namespace {

std::uint64_t word(std::string_view bytes, std::size_t at) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i) {
    w |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return w;
}

PttOut feedEvent(PttMatcher& matcher, std::string_view event) {
  const std::uint64_t flags = word(event, 3);
  const auto code = static_cast<std::uint16_t>(word(event, 1) & 0x1ff);
  const std::int64_t button = static_cast<std::int64_t>(word(event, 1) & 0x3f);
  switch (event.empty() ? 0 : static_cast<unsigned char>(event[0]) % 8) {
    case 0: return matcher.keyDown(code, PttMods::fromEventFlags(flags));
    case 1: return matcher.keyUp(code);
    case 2: return matcher.flagsChanged(code, flags);
    case 3: return matcher.buttonDown(button, PttMods::fromEventFlags(flags));
    case 4: return matcher.buttonUp(button);
    case 5: return matcher.physical((flags & 1) != 0);
    case 6: return matcher.reset();
    default: return matcher.physical(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  PttMatcher matcher;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);

    const bool wasDown = matcher.isDown();
    PttOut out = PttOut::none;
    if (line.starts_with('#')) {
      out = feedEvent(matcher, line.substr(1));
    } else {
      const PttControl control = parsePttControl(line);
      if (control.kind == PttControl::Kind::bind) out = matcher.rebind(control.binding);
      if (control.kind == PttControl::Kind::unbind) out = matcher.rebind(std::nullopt);
      if (control.kind == PttControl::Kind::unbind && matcher.binding()) __builtin_trap();
    }
    if (out == PttOut::down && (wasDown || !matcher.isDown() || !matcher.binding())) {
      __builtin_trap();
    }
    if (out == PttOut::up && (!wasDown || matcher.isDown())) __builtin_trap();
    if (out == PttOut::none && matcher.isDown() != wasDown) __builtin_trap();
  }
  return 0;
}
