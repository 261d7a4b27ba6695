// Linux: each send says MSG_NOSIGNAL.
#include "plugin/platform/SystemSocket.h"

#include <sys/socket.h>

namespace zavro::platform::system {

int SendFlags() { return MSG_NOSIGNAL; }
void PrepareSocket(int) {}

}  // namespace zavro::platform::system
