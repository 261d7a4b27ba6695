#pragma once
// Which of the capture stream's two input ports (left, right) an output port of a tapped stream is
// linked to, by the port's channel position. The graph mixes every link into a port, so this is
// the tap's stereo mix-down: left positions to the left, right ones to the right, a mono or centre
// port to both; the low-frequency channel is left out, as a stereo mix-down of speakers leaves it.
// An output port without a known position goes to both sides. A JACK client's ports carry no
// position at all; there the order of its audio outputs decides: the first to the left, the second
// to the right, the rest to neither (a single one to both). Pure logic.

#include <cstddef>
#include <string_view>

namespace zavro::livetap::linuxdesktop {

struct PortSides {
  bool left = false;
  bool right = false;
  friend bool operator==(const PortSides&, const PortSides&) = default;
};

// `channel` is the port's "audio.channel" property ("FL", "FR", "MONO", ...; empty when absent).
PortSides captureSides(std::string_view channel);

// The `index`th of a JACK client's `count` audio output ports, in the client's order.
PortSides jackSides(std::size_t index, std::size_t count);

}  // namespace zavro::livetap::linuxdesktop
