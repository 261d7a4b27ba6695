#pragma once
// The processes connected to a relay (pipewire-pulse) by Unix sockets, as the kernel says: the
// relay's sockets from /proc/<relay>/fd; which of them it accepted from clients (a socket accepted
// on a listening socket carries that socket's address, while the relay's own connections, to the
// PipeWire server, are unnamed) and the client's socket at the other end of each, from the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG: every Unix socket with its peer and its
// address); the processes holding those client sockets, from every /proc/<pid>/fd; and each such
// process's pid inside its own pid namespace (the last "NSpid" of /proc/<pid>/status), command
// name and executable.
//
// Threads: any. Costs a look at every process's descriptors: asked only when a relayed client
// comes, changes or goes.

#include <cstdint>
#include <optional>
#include <vector>

#include "live-tap/platform/linux/StreamOwner.h"

namespace zavro::livetap::linuxdesktop {

// Absent when the relay cannot be looked at or the kernel does not answer.
std::optional<std::vector<RelayPeer>> relayPeers(std::int32_t relay);

}  // namespace zavro::livetap::linuxdesktop
