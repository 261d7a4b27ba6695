#pragma once
// Where one system's sockets differ from another's: how a send to a peer that has gone is kept
// from raising SIGPIPE. Internal to the platform library (linux/, mac/).

namespace zavro::platform::system {

// Flags for every send(2).
int SendFlags();
// Called once on each new socket; best effort.
void PrepareSocket(int fd);

}  // namespace zavro::platform::system
