#pragma once
// Whether two processes of this machine hold the two ends of one Unix socket connection: the
// sockets each holds come from /proc/<pid>/fd, the pairs of connected sockets from the kernel's
// socket diagnostics (NETLINK_SOCK_DIAG, the peers of every Unix socket).
//
// Threads: any.

#include <cstdint>

namespace zavro::livetap::linuxdesktop {

// False when either process is gone or cannot be looked at, or the kernel does not answer.
bool connectedByUnixSocket(std::int32_t a, std::int32_t b);

}  // namespace zavro::livetap::linuxdesktop
