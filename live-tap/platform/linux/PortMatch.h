#pragma once
// Which of the capture stream's two input ports (left, right) an output port of a tapped stream is
// linked to, by the port's channel position. The graph mixes every link into a port, so this is
// the tap's stereo mix-down: left positions to the left, right ones to the right, a mono or centre
// port to both; the low-frequency channel is left out, as a stereo mix-down of speakers leaves it.
// An output port without a known position goes to both sides. Pure logic.

#include <string_view>

namespace zavro::livetap::linuxdesktop {

struct PortSides {
  bool left = false;
  bool right = false;
  friend bool operator==(const PortSides&, const PortSides&) = default;
};

// `channel` is the port's "audio.channel" property ("FL", "FR", "MONO", ...; empty when absent).
PortSides captureSides(std::string_view channel);

}  // namespace zavro::livetap::linuxdesktop
