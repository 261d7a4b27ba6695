// The processes connected to a relay: the client ends of the connections it accepted, never its
// own connections to others.

#include "live-tap/platform/linux/SocketPeers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <set>

#include "common/testing/TempDir.h"

namespace zavro::livetap {
namespace {

using linuxdesktop::relayPeers;
using linuxdesktop::RelayPeer;

// A child that keeps its copy of only the descriptors in `keep` (of those in `all`), until it is
// killed. Returns once the child has dropped the others.
pid_t holder(std::initializer_list<int> keep, const std::set<int>& all) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int fd : all) {
      if (std::find(keep.begin(), keep.end(), fd) == keep.end()) ::close(fd);
    }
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

TEST(SocketPeers, FindsTheProcessesConnectedToARelay) {
  const zavro::testing::TempDir dir("relay");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.File("native");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  const auto connectOne = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  };
  const int client1 = connectOne();
  const int accepted1 = ::accept(listening, nullptr, nullptr);
  const int client2 = connectOne();
  const int accepted2 = ::accept(listening, nullptr, nullptr);
  int own[2];  // the relay's own connection to another process (as to the PipeWire server)
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, own), 0);
  const std::set<int> all = {listening, client1, accepted1, client2, accepted2, own[0], own[1]};

  const pid_t relay = holder({listening, accepted1, accepted2, own[0]}, all);
  const pid_t app = holder({client1, client2}, all);  // an app with two connections
  const pid_t server = holder({own[1]}, all);         // what the relay connected to itself
  for (const int fd : all) ::close(fd);

  const std::optional<std::vector<RelayPeer>> peers = relayPeers(relay);
  ASSERT_TRUE(peers);
  ASSERT_EQ(peers->size(), 1u);
  EXPECT_EQ(peers->front().pid, app);
  EXPECT_EQ(peers->front().ownPid, app) << "not in a pid namespace of its own";
  EXPECT_EQ(peers->front().connections, 2);
  EXPECT_FALSE(peers->front().command.empty());
  EXPECT_FALSE(peers->front().executable.empty());

  EXPECT_FALSE(relayPeers(0));
  for (const pid_t pid : {relay, app, server}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_FALSE(relayPeers(relay)) << "a relay that is gone cannot be looked at";
}

}  // namespace
}  // namespace zavro::livetap
