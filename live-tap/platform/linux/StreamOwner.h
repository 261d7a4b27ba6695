#pragma once
// Which process an audio stream of the PipeWire graph plays for. Pure logic; the facts come from
// the graph and, for the clients of a relay, from the kernel's socket tables.
//
// What a client declares about itself ("application.process.id", on its node or its client
// object) is whatever the client chose to write: a stream may name any pid, a kernel thread's or
// another app's, and a client in a pid namespace of its own names its pid in there (a Flatpak or
// Steam app says 1 or 2). The server's own word is the peer of the client's socket
// ("pipewire.sec.pid" of the client object, which no client can set), and it names the process as
// seen from outside any pid namespace. So:
//   - the server's pid is the stream's process;
//   - except for a client that speaks for others (pipewire-pulse, "client.api" "pipewire-pulse"),
//     which the server sees as the relay itself for every PulseAudio app. pipewire-pulse keeps no
//     word of the kernel about its own clients' sockets in what it shows of them (the peer's
//     credentials it reads, it uses only to recognise a Flatpak app), so the kernel is asked
//     instead: which processes hold a socket connected to one of the relay's accepted ones
//     (`RelayPeer`), and which pid each has inside its own pid namespace. A relayed client's
//     declared pid stands only for the one process connected to the relay that calls itself by
//     that pid (its declared program's name telling apart processes of different namespaces that
//     share one), and a process is given to no more relayed clients than it has connections to
//     the relay: an impostor that names another app's pid makes one claim too many, and then
//     none of that process's claims stands. A declared pid that no connected process has is
//     nobody's, as is every relayed stream when the kernel cannot be asked;
//   - the declared pid only where the server gives none (a client object without it).
// A pid must be 1 or more; pid 1 itself (init) is nobody's app either.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zavro::livetap::linuxdesktop {

struct StreamClaims {
  std::optional<std::int32_t> declared;  // the node's, else its client's "application.process.id"
  std::optional<std::int32_t> seen;      // the client's "pipewire.sec.pid"
  bool relayed = false;                  // the client speaks for PulseAudio apps
  std::string binary;                    // its declared "application.process.binary"
};

// A process that holds Unix sockets connected to a relay's, as the kernel says.
struct RelayPeer {
  std::int32_t pid = 0;     // as this tool sees it
  std::int32_t ownPid = 0;  // as it sees itself, in its own pid namespace
  int connections = 0;      // how many of its sockets are connected to the relay's
  std::string command;      // the kernel's command name (at most 15 bytes)
  std::string executable;   // its executable's file name; empty when it cannot be read
};

// The process of a client that is not relayed, or of a relay's own stream; absent for a relayed
// app's stream (relayedOwners decides those).
std::optional<std::int32_t> streamOwner(const StreamClaims& claims);

// The process of each of one relay's clients (`claims`, all with that relay's `seen` pid), in
// their order, from the processes connected to the relay (`peers`).
std::vector<std::optional<std::int32_t>> relayedOwners(const std::vector<StreamClaims>& claims,
                                                       const std::vector<RelayPeer>& peers);

}  // namespace zavro::livetap::linuxdesktop
