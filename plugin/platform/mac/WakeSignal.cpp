// The wake signal on macOS, which has no eventfd: a non-blocking pipe.
#include "plugin/platform/WakeSignal.h"

#include <fcntl.h>
#include <unistd.h>

namespace zavro::platform {

WakeSignal::WakeSignal() {
  int fds[2];
  if (pipe(fds) != 0) return;
  for (int fd : fds) {
    if (fcntl(fd, F_SETFL, O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
  }
  readFd_ = fds[0];
  writeFd_ = fds[1];
}

WakeSignal::~WakeSignal() {
  if (readFd_ >= 0) close(readFd_);
  if (writeFd_ >= 0) close(writeFd_);
}

void WakeSignal::Signal() {
  if (writeFd_ < 0) return;
  const char one = 1;
  (void)!write(writeFd_, &one, 1);  // EAGAIN: the pipe is full, so already readable
}

void WakeSignal::Drain() {
  if (readFd_ < 0) return;
  char buf[64];
  while (read(readFd_, buf, sizeof buf) > 0) {
  }
}

}  // namespace zavro::platform
