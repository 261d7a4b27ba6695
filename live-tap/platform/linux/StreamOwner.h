#pragma once
// Which process an audio stream of the PipeWire graph plays for. Pure logic; the facts come from
// the graph and, for the one check it needs, from the system.
//
// What a client declares about itself ("application.process.id", on its node or its client
// object) is whatever the client chose to write: a stream may name any pid, a kernel thread's or
// another app's. The server's own word is the peer of the client's socket ("pipewire.sec.pid" of
// the client object, which no client can set), and it also names the process as seen from
// outside a pid namespace the client may run in. So:
//   - the server's pid is the stream's process;
//   - except for a client that speaks for others (pipewire-pulse, "client.api" "pipewire-pulse"),
//     whose every PulseAudio app the server sees as the relay itself: there the declared pid is
//     taken only when that process really is connected to the relay (a Unix socket between the
//     two), and otherwise the stream is nobody's, as it is when the relay cannot be asked;
//   - the declared pid only where the server gives none (a client object without it).
// A pid must be 1 or more; pid 1 itself (init) is nobody's app either.

#include <cstdint>
#include <functional>
#include <optional>

namespace zavro::livetap::linuxdesktop {

struct StreamClaims {
  std::optional<std::int32_t> declared;  // the node's, else its client's "application.process.id"
  std::optional<std::int32_t> seen;      // the client's "pipewire.sec.pid"
  bool relayed = false;                  // the client speaks for PulseAudio apps
};

// `connected(process, relay)`: whether `process` holds a Unix socket connected to one of `relay`'s.
std::optional<std::int32_t> streamOwner(
    const StreamClaims& claims,
    const std::function<bool(std::int32_t process, std::int32_t relay)>& connected);

}  // namespace zavro::livetap::linuxdesktop
