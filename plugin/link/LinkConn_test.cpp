#include "plugin/link/LinkConn.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/platform/WakeSignal.h"
#include "plugin/testing/LinkTestApp.h"

namespace zavro {
namespace {

using testing::FakeApp;
using testing::TempBridge;

// A socket file on which nobody listens: bound, then closed.
void DeadSocket(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

TEST(OpenLink, NoSocketMeansNoApp) {
  TempBridge b;
  std::unique_ptr<LinkConn> conn;
  std::string reason = "untouched";
  EXPECT_EQ(OpenLink(b.dir(), conn, reason), kLinkNoApp);
  EXPECT_EQ(reason, "untouched");
  EXPECT_EQ(conn, nullptr);
}

TEST(OpenLink, SocketNobodyListensOnMeansNoApp) {
  TempBridge b;
  DeadSocket(b.Path("bridge.sock"));
  std::unique_ptr<LinkConn> conn;
  std::string reason = "untouched";
  EXPECT_EQ(OpenLink(b.dir(), conn, reason), kLinkNoApp);
  EXPECT_EQ(reason, "untouched");
}

TEST(OpenLink, NotOurSocket) {
  TempBridge b;
  testing::WriteFile(b.Path("bridge.sock"), "", 0600);
  std::unique_ptr<LinkConn> conn;
  std::string reason;
  EXPECT_EQ(OpenLink(b.dir(), conn, reason), kLinkRefused);
  EXPECT_EQ(reason, "ZAVRO's link socket isn't yours.");

  if (getuid() != 0) return;
  TempBridge other;
  FakeApp app(other.dir());
  ASSERT_EQ(chown(other.Path("bridge.sock").c_str(), 65534, 65534), 0);
  reason.clear();
  EXPECT_EQ(OpenLink(other.dir(), conn, reason), kLinkRefused);
  EXPECT_EQ(reason, "ZAVRO's link socket isn't yours.");
}

// The path limit: 103 bytes connect, 104 are refused (after the ownership test).
TEST(OpenLink, SocketPathLength) {
  TempBridge b;
  for (size_t length : {kMaxSocketPath, kMaxSocketPath + 1}) {
    const std::string name(length - b.dir().size() - 1 - std::strlen("/bridge.sock"), 'p');
    const std::string folder = b.Path(name);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ((folder + "/bridge.sock").size(), length);
    FakeApp app(folder);
    std::unique_ptr<LinkConn> conn;
    std::string reason;
    const int r = OpenLink(folder, conn, reason);
    if (length == kMaxSocketPath) {
      EXPECT_EQ(r, kLinkConnected);
      EXPECT_NE(app.Accept(1000), nullptr);
    } else {
      EXPECT_EQ(r, kLinkRefused);
      EXPECT_EQ(reason, "ZAVRO's link path is too long.");
    }
  }
}

struct Connected : ::testing::Test {
  void SetUp() override {
    std::string reason;
    ASSERT_EQ(OpenLink(bridge.dir(), conn, reason), kLinkConnected);
    peer = app.Accept(1000);
    ASSERT_NE(peer, nullptr);
  }
  TempBridge bridge;
  FakeApp app{bridge.dir()};
  std::unique_ptr<LinkConn> conn;
  std::unique_ptr<testing::AppPeer> peer;
};

TEST_F(Connected, WaitReadAndPeerClose) {
  EXPECT_EQ(conn->Wait(0), 0);
  peer->SendBytes("abc", 3);
  EXPECT_EQ(conn->Wait(1000), 1);
  char buf[16];
  EXPECT_EQ(conn->Read(buf, sizeof buf), 3);
  peer.reset();
  EXPECT_EQ(conn->Wait(1000), 1);
  EXPECT_EQ(conn->Read(buf, sizeof buf), 0);
}

TEST_F(Connected, WriteAllDeliversEverything) {
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    while (got.size() < big.size()) {
      const ssize_t n = recv(peer->fd(), buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_TRUE(conn->WriteAll(big.data(), big.size()));
  EXPECT_TRUE(conn->WriteAll(nullptr, 0));
  reader.join();
  EXPECT_EQ(got, big);
}

// An app that stops reading: the send time-out ends the write instead of blocking for ever.
TEST_F(Connected, WriteToStalledPeerFails) {
  const std::string chunk(1 << 16, 'x');
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (int i = 0; i < 1000 && ok; ++i) ok = conn->WriteAll(chunk.data(), chunk.size());
  EXPECT_FALSE(ok);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  RecordProperty("stalled_write_ms", static_cast<int>(ms.count()));
}

// Writing to an app that has gone fails quietly: no SIGPIPE ends the process.
TEST_F(Connected, WriteToClosedPeerRaisesNoSignal) {
  peer.reset();
  const std::string chunk(4096, 'x');
  bool ok = true;
  for (int i = 0; i < 10 && ok; ++i) ok = conn->WriteAll(chunk.data(), chunk.size());
  EXPECT_FALSE(ok);
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// The client's wake descriptor ends a long wait on the connection early, whichever thread signals
// it, and the wait drains it so that the next one sleeps again. Input still reads as input.
TEST(WakeSignal, EndsAWaitOnTheConnection) {
  using namespace std::chrono_literals;
  TempBridge bridge;
  FakeApp app(bridge.dir());
  platform::WakeSignal wake;
  ASSERT_TRUE(wake.Valid());
  std::unique_ptr<LinkConn> conn;
  std::string reason;
  ASSERT_EQ(OpenLink(bridge.dir(), conn, reason, &wake), kLinkConnected);
  auto peer = app.Accept(1000);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(conn->Wait(0), 0);

  wake.Signal();
  wake.Signal();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(conn->Wait(10000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_FALSE(Readable(wake.Fd())) << "two signals, one wait";

  std::thread other([&] {
    std::this_thread::sleep_for(20ms);
    wake.Signal();
  });
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(conn->Wait(10000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  other.join();

  peer->SendBytes("abc", 3);
  wake.Signal();
  EXPECT_EQ(conn->Wait(1000), 1);
  EXPECT_FALSE(Readable(wake.Fd()));
  char buf[16];
  EXPECT_EQ(conn->Read(buf, sizeof buf), 3);
}

}  // namespace
}  // namespace zavro
