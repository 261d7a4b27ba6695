#include "live-tap/platform/linux/PortMatch.h"

#include <array>

namespace zavro::livetap::linuxdesktop {

PortSides captureSides(std::string_view channel) {
  static constexpr std::array<std::string_view, 6> kLeft{"FL", "RL", "SL", "FLC", "RLC", "TFL"};
  static constexpr std::array<std::string_view, 6> kRight{"FR", "RR", "SR", "FRC", "RRC", "TFR"};
  for (std::string_view l : kLeft) {
    if (channel == l) return {true, false};
  }
  for (std::string_view r : kRight) {
    if (channel == r) return {false, true};
  }
  if (channel == "LFE" || channel == "LFE2") return {false, false};
  return {true, true};  // MONO, FC, RC, and ports without a position
}

PortSides jackSides(std::size_t index, std::size_t count) {
  if (count == 1) return {true, true};
  return {index == 0, index == 1};
}

}  // namespace zavro::livetap::linuxdesktop
