// The link thread's wake signal, as each system's implementation makes it: the Linux eventfd in
// this build's platform library, and the Mac's pipe (plain POSIX) in a test program of its own.

#include "plugin/platform/WakeSignal.h"

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

namespace zavro::platform {
namespace {

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST(WakeSignal, ASignalMakesItReadableUntilDrained) {
  WakeSignal wake;
  ASSERT_TRUE(wake.Valid());
  EXPECT_FALSE(Readable(wake.Fd(), 0));
  wake.Signal();
  EXPECT_TRUE(Readable(wake.Fd(), 10000));
  wake.Drain();
  EXPECT_FALSE(Readable(wake.Fd(), 0)) << "a drained signal must let the poller sleep again";
  wake.Signal();
  EXPECT_TRUE(Readable(wake.Fd(), 10000)) << "a signal after a drain was lost";
}

// Signals while nobody drains never block the signalling thread, however many there are (a pipe
// fills up after 64 KiB); one drain resets them all.
TEST(WakeSignal, ManySignalsNeverBlockAndOneDrainResetsThem) {
  WakeSignal wake;
  ASSERT_TRUE(wake.Valid());
  for (int i = 0; i < 200000; ++i) wake.Signal();
  EXPECT_TRUE(Readable(wake.Fd(), 10000));
  wake.Drain();
  EXPECT_FALSE(Readable(wake.Fd(), 0));
}

TEST(WakeSignal, ItsDescriptorsStayOutOfChildProcesses) {
  WakeSignal wake;
  ASSERT_TRUE(wake.Valid());
  EXPECT_NE(fcntl(wake.Fd(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace zavro::platform
