#include "tools/reference-app/BridgeSetup.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

using testing::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

bool Accepts(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

TEST(BridgeSetup, CreatesPrivateFolderWithParents) {
  TempDir tmp;
  const std::string dir = tmp.File("a/b/bridge");
  std::string reason;
  ASSERT_TRUE(MakePrivateDir(dir, reason)) << reason;
  EXPECT_TRUE(S_ISDIR(ModeOf(dir)));
  EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
}

TEST(BridgeSetup, NarrowsAWiderModeOfItsOwnFolder) {
  TempDir tmp;
  const std::string dir = tmp.File("bridge");
  for (mode_t wide : {0755u, 0701u, 0770u, 0500u}) {
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), wide), 0);
    std::string reason;
    ASSERT_TRUE(MakePrivateDir(dir, reason)) << reason;
    EXPECT_EQ(ModeOf(dir) & 0777, 0700u) << std::oct << wide;
    ASSERT_EQ(rmdir(dir.c_str()), 0);
  }
}

TEST(BridgeSetup, RefusesALinkOrAFileInPlaceOfTheFolder) {
  TempDir tmp;
  ASSERT_EQ(mkdir((tmp.File("real")).c_str(), 0700), 0);
  ASSERT_EQ(symlink((tmp.File("real")).c_str(), (tmp.File("link")).c_str()), 0);
  std::ofstream(tmp.File("file")) << "x";
  for (const char* name : {"link", "file"}) {
    std::string reason;
    EXPECT_FALSE(MakePrivateDir(tmp.File(name), reason)) << name;
    EXPECT_EQ(reason, (tmp.File(name)) + ": not a plain directory");
  }
}

TEST(BridgeSetup, RefusesAFolderOfAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TempDir tmp;
  const std::string dir = tmp.File("bridge");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  std::string reason;
  EXPECT_FALSE(MakePrivateDir(dir, reason));
  EXPECT_EQ(reason, dir + ": belongs to another user");
}

TEST(BridgeSetup, MakeDirsLeavesAnExistingFolderAlone) {
  TempDir tmp;
  const std::string dir = tmp.File("out");
  ASSERT_EQ(mkdir(dir.c_str(), 0750), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
  std::string reason;
  ASSERT_TRUE(MakeDirs(dir, reason)) << reason;
  ASSERT_TRUE(MakeDirs(tmp.File("x/y"), reason)) << reason;
  EXPECT_EQ(ModeOf(dir) & 0777, 0750u);
  EXPECT_TRUE(S_ISDIR(ModeOf(tmp.File("x/y"))));
}

TEST(BridgeSetup, KeyFileIsPrivateLowercaseHexAndANewline) {
  TempDir tmp;
  const std::string key(64, 'c');
  std::string reason;
  ASSERT_TRUE(WriteKeyFile(tmp.Path(), key, reason)) << reason;
  EXPECT_EQ(testing::ReadFile(tmp.File("token")), key + "\n");
  EXPECT_TRUE(S_ISREG(ModeOf(tmp.File("token"))));
  EXPECT_EQ(ModeOf(tmp.File("token")) & 0777, 0600u);
}

TEST(BridgeSetup, KeyFileReplacesAPlantedLinkWithoutWritingThroughIt) {
  TempDir tmp;
  std::ofstream(tmp.File("victim")) << "keep me";
  ASSERT_EQ(symlink((tmp.File("victim")).c_str(), (tmp.File("token")).c_str()), 0);
  const mode_t old = umask(0);  // even a permissive umask gives exactly 0600
  std::string reason;
  const bool ok = WriteKeyFile(tmp.Path(), std::string(64, 'd'), reason);
  umask(old);
  ASSERT_TRUE(ok) << reason;
  EXPECT_EQ(testing::ReadFile(tmp.File("victim")), "keep me");
  EXPECT_TRUE(S_ISREG(ModeOf(tmp.File("token"))));
  EXPECT_EQ(ModeOf(tmp.File("token")) & 0777, 0600u);
  EXPECT_EQ(testing::ReadFile(tmp.File("token")), std::string(64, 'd') + "\n");
}

// Bound first, the socket turns plug-ins away until the app accepts on it (its new key is written
// in between).
TEST(BridgeSetup, SocketAcceptsOnlyOnceListeningWithMode0600AndIsRemovedOnClose) {
  TempDir tmp;
  const std::string path = tmp.File("bridge.sock");
  ListeningSocket s;
  std::string reason;
  ASSERT_TRUE(s.Bind(path, reason)) << reason;
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  EXPECT_EQ(ModeOf(path) & 0777, 0600u);
  EXPECT_FALSE(Accepts(path));
  ASSERT_TRUE(s.Listen(reason)) << reason;
  EXPECT_TRUE(Accepts(path));
  s.Close();
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(BridgeSetup, StaleSocketIsReplacedButALiveOneIsLeftAlone) {
  TempDir tmp;
  const std::string path = tmp.File("bridge.sock");
  {
    // A socket file that nobody listens on any more, as a killed app leaves it.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  ListeningSocket first;
  std::string reason;
  ASSERT_TRUE(first.Listen(path, reason)) << reason;
  EXPECT_TRUE(Accepts(path));

  ListeningSocket second;
  EXPECT_FALSE(second.Listen(path, reason));
  EXPECT_EQ(reason, path + ": another app is listening on it");
  EXPECT_TRUE(Accepts(path));
}

TEST(BridgeSetup, SocketRefusesAFileInItsPlaceAndAPathTooLong) {
  TempDir tmp;
  std::ofstream(tmp.File("bridge.sock")) << "not a socket";
  ListeningSocket s;
  std::string reason;
  EXPECT_FALSE(s.Listen(tmp.File("bridge.sock"), reason));
  EXPECT_EQ(reason, (tmp.File("bridge.sock")) + ": exists and is not a socket");
  EXPECT_EQ(testing::ReadFile(tmp.File("bridge.sock")), "not a socket");

  const std::string tooLong = tmp.Path() + "/" + std::string(sizeof(sockaddr_un::sun_path), 's');
  EXPECT_FALSE(s.Listen(tooLong, reason));
  EXPECT_EQ(reason, tooLong + ": too long for a socket address");
}

TEST(BridgeSetup, CloseLeavesASocketThatIsNoLongerItsOwn) {
  TempDir tmp;
  const std::string path = tmp.File("bridge.sock");
  ListeningSocket s;
  std::string reason;
  ASSERT_TRUE(s.Listen(path, reason)) << reason;
  ASSERT_EQ(unlink(path.c_str()), 0);
  std::ofstream(path) << "someone else's";
  s.Close();
  EXPECT_EQ(testing::ReadFile(path), "someone else's");
}

TEST(BridgeSetup, AbsolutePath) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(AbsolutePath("/x/y"), "/x/y");
  EXPECT_EQ(AbsolutePath("out"), std::string(cwd) + "/out");
  EXPECT_EQ(AbsolutePath("./out"), std::string(cwd) + "/out");
  EXPECT_EQ(AbsolutePath("."), std::string(cwd));
}

}  // namespace
}  // namespace zavro::refapp
