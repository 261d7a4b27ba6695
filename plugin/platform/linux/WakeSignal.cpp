// The wake signal on Linux: one eventfd, read and written as a counter.
#include "plugin/platform/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zavro::platform {

WakeSignal::WakeSignal() { readFd_ = writeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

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

}  // namespace zavro::platform
