// Two processes connected by a Unix socket, told apart from two that are not.

#include "live-tap/platform/linux/SocketPeers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

namespace zavro::livetap {
namespace {

using linuxdesktop::connectedByUnixSocket;

// A child that keeps its copy of every descriptor but those in `drop`, until it is killed. Returns
// once the child has dropped them.
pid_t holder(std::initializer_list<int> drop) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int fd : drop) ::close(fd);
    ::close(ready[0]);
    ::close(ready[1]);  // the end of the pipe tells the parent
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  (void)::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return pid;
}

TEST(SocketPeers, TellsWhetherTwoProcessesShareAConnection) {
  int a[2];
  int b[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, a), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, b), 0);
  // One holds a[0], two holds a[1], three holds b[0] (whose other end stays here).
  const pid_t one = holder({a[1], b[0], b[1]});
  const pid_t two = holder({a[0], b[0], b[1]});
  const pid_t three = holder({a[0], a[1], b[1]});
  ::close(a[0]);
  ::close(a[1]);
  ::close(b[0]);

  EXPECT_TRUE(connectedByUnixSocket(one, two));
  EXPECT_TRUE(connectedByUnixSocket(two, one));
  EXPECT_FALSE(connectedByUnixSocket(one, three));
  EXPECT_FALSE(connectedByUnixSocket(three, two));
  EXPECT_TRUE(connectedByUnixSocket(three, ::getpid()));
  EXPECT_FALSE(connectedByUnixSocket(one, 0));
  for (const pid_t pid : {one, two, three}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(b[1]);
  EXPECT_FALSE(connectedByUnixSocket(one, two)) << "gone processes share nothing";
}

}  // namespace
}  // namespace zavro::livetap
