#include "plugin/link/WakeSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#if defined(__linux__)
#include <sys/eventfd.h>
#endif

namespace zavro::platform {

#if defined(__linux__)

WakeSignal::WakeSignal() {
  readFd_ = writeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

WakeSignal::~WakeSignal() {
  if (readFd_ >= 0) close(readFd_);
}

void WakeSignal::Signal() {
  if (writeFd_ < 0) return;
  const uint64_t one = 1;
  (void)!write(writeFd_, &one, sizeof one);  // EAGAIN: the counter is full, so already readable
}

void WakeSignal::Drain() {
  if (readFd_ < 0) return;
  uint64_t count;
  (void)!read(readFd_, &count, sizeof count);  // one read resets the counter
}

#else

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

#endif

}  // namespace zavro::platform
