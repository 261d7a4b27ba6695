// macOS has no MSG_NOSIGNAL: the socket itself is set not to signal (SO_NOSIGPIPE).
#include "plugin/platform/SystemSocket.h"

#include <sys/socket.h>

namespace zavro::platform::system {

int SendFlags() { return 0; }

void PrepareSocket(int fd) {
  const int one = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
}

}  // namespace zavro::platform::system
