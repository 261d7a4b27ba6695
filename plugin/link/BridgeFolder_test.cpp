#include "plugin/platform/BridgeFolder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "plugin/link/BridgeClient.h"
#include "plugin/testing/LinkTestApp.h"

namespace zavro {
namespace {

using testing::TempBridge;
using testing::WriteFile;

constexpr uid_t kOtherUser = 65534;  // "nobody"

// Runs `check` in a child process (so it may change its user id or environment) and returns
// whether it returned true.
bool InChild(const std::function<bool()>& check) {
  const pid_t pid = fork();
  if (pid == 0) _exit(check() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct EntryCase {
  const char* name;
  std::function<std::string(const TempBridge&)> make;  // returns the path to check
  bool ok;
  const char* reason;
  bool needsRoot;
};

std::string Dir(const TempBridge& b, mode_t mode) {
  const std::string p = b.Path("d");
  mkdir(p.c_str(), 0700);
  chmod(p.c_str(), mode);
  return p;
}

TEST(PrivateDir, Cases) {
  const EntryCase cases[] = {
      {"0700", [](const TempBridge& b) { return Dir(b, 0700); }, true, "", false},
      {"0750", [](const TempBridge& b) { return Dir(b, 0750); }, false, "readable by other users", false},
      {"0701", [](const TempBridge& b) { return Dir(b, 0701); }, false, "readable by other users", false},
      {"0720 write-only group", [](const TempBridge& b) { return Dir(b, 0720); }, false, "readable by other users", false},
      {"0710 search-only group", [](const TempBridge& b) { return Dir(b, 0710); }, false, "readable by other users", false},
      {"missing", [](const TempBridge& b) { return b.Path("none"); }, false, "missing", false},
      {"regular file", [](const TempBridge& b) { return b.Path("token"); }, false, "not a plain directory", false},
      {"symlink to a private dir",
       [](const TempBridge& b) {
         symlink(Dir(b, 0700).c_str(), b.Path("link").c_str());
         return b.Path("link");
       },
       false, "not a plain directory", false},
      {"another user's",
       [](const TempBridge& b) {
         const std::string p = Dir(b, 0700);
         chown(p.c_str(), kOtherUser, kOtherUser);
         return p;
       },
       false, "belongs to another user", true},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && getuid() != 0) continue;
    TempBridge b;
    std::string reason = "untouched";
    EXPECT_EQ(platform::PrivateDir(c.make(b), reason), c.ok) << c.name;
    EXPECT_EQ(reason, c.ok ? "untouched" : c.reason) << c.name;
    EXPECT_EQ(BridgeClient::PrivateDir(c.make(b), reason), c.ok) << c.name;
  }
}

TEST(ReadToken, Cases) {
  const std::string key(64, 'a');
  struct Case {
    const char* name;
    std::function<void(const TempBridge&)> make;
    bool ok;
    const char* reason;
    bool needsRoot;
  };
  const Case cases[] = {
      {"64 + newline", [&](const TempBridge& b) { b.WriteToken(key + "\n"); }, true, "", false},
      {"exactly 64 digits", [](const TempBridge& b) { b.WriteToken("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"); }, true, "", false},
      {"200 bytes", [&](const TempBridge& b) { b.WriteToken(key + std::string(136, 'Z')); }, true, "", false},
      {"63 characters", [&](const TempBridge& b) { b.WriteToken(key.substr(1)); }, false, "malformed", false},
      {"empty", [](const TempBridge& b) { b.WriteToken(""); }, false, "malformed", false},
      {"uppercase", [&](const TempBridge& b) { b.WriteToken("A" + key.substr(1)); }, false, "malformed", false},
      {"not hex", [&](const TempBridge& b) { b.WriteToken(key.substr(1) + "g"); }, false, "malformed", false},
      {"0640", [&](const TempBridge& b) { b.WriteToken(key, 0640); }, false, "readable by other users", false},
      {"0604", [&](const TempBridge& b) { b.WriteToken(key, 0604); }, false, "readable by other users", false},
      {"missing", [](const TempBridge& b) { unlink(b.Path("token").c_str()); }, false, "missing", false},
      {"symlink",
       [&](const TempBridge& b) {
         WriteFile(b.Path("real"), key, 0600);
         unlink(b.Path("token").c_str());
         symlink(b.Path("real").c_str(), b.Path("token").c_str());
       },
       false, "not a regular file", false},
      {"directory",
       [](const TempBridge& b) {
         unlink(b.Path("token").c_str());
         mkdir(b.Path("token").c_str(), 0700);
       },
       false, "not a regular file", false},
      {"another user's",
       [&](const TempBridge& b) {
         b.WriteToken(key);
         chown(b.Path("token").c_str(), kOtherUser, kOtherUser);
       },
       false, "belongs to another user", true},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && getuid() != 0) continue;
    TempBridge b;
    c.make(b);
    std::string got = "none", reason = "untouched";
    EXPECT_EQ(BridgeClient::ReadToken(b.dir(), got, reason), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(got.size(), 64u) << c.name;
      EXPECT_EQ(reason, "untouched") << c.name;
    } else {
      EXPECT_EQ(got, "none") << c.name << ": a refused key is never kept";
      EXPECT_EQ(reason, c.reason) << c.name;
    }
  }
}

// A key file the process may not read. Root reads everything, so there the check runs in a child
// that has become another user, in a folder of that user.
TEST(ReadToken, Unreadable) {
  auto check = [](const std::string& dir) {
    WriteFile(dir + "/token", std::string(64, 'a'), 0000);
    std::string key, reason;
    return !BridgeClient::ReadToken(dir, key, reason) && reason == "unreadable";
  };
  if (getuid() != 0) {
    TempBridge b;
    EXPECT_TRUE(check(b.dir()));
    return;
  }
  const testing::TempDir tmp("zavro-link-nobody");
  ASSERT_FALSE(tmp.Path().empty());
  const std::string dir = tmp.Path();
  ASSERT_EQ(chown(dir.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(InChild([&] { return setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0 && check(dir); }));
}

TEST(ReadSmallFile, ReadsAtMostMaxOnce) {
  TempBridge b;
  WriteFile(b.Path("big"), std::string(200, 'x'), 0600);
  std::string content;
  ASSERT_TRUE(platform::ReadSmallFile(b.Path("big"), 80, content));
  EXPECT_EQ(content.size(), 80u);
  WriteFile(b.Path("empty"), "", 0600);
  ASSERT_TRUE(platform::ReadSmallFile(b.Path("empty"), 80, content));
  EXPECT_EQ(content, "");
  EXPECT_FALSE(platform::ReadSmallFile(b.Path("none"), 80, content));
  EXPECT_FALSE(platform::ReadSmallFile(b.dir(), 80, content)) << "a directory opens but does not read";
  symlink(b.Path("big").c_str(), b.Path("link").c_str());
  EXPECT_FALSE(platform::ReadSmallFile(b.Path("link"), 80, content)) << "links are not followed";
}

TEST(IsAbsolutePath, Cases) {
  EXPECT_FALSE(platform::IsAbsolutePath(""));
  EXPECT_FALSE(platform::IsAbsolutePath("a/b"));
  EXPECT_FALSE(platform::IsAbsolutePath("~/x"));
  EXPECT_TRUE(platform::IsAbsolutePath("/"));
  EXPECT_TRUE(platform::IsAbsolutePath("/Users/me/prints"));
}

TEST(DefaultBridgeDir, UnderTheUsersHome) {
  const std::string dir = BridgeClient::DefaultBridgeDir();
  const std::string tail = "/Library/Application Support/ZAVRO/bridge";
  ASSERT_GE(dir.size(), tail.size());
  EXPECT_EQ(dir.substr(dir.size() - tail.size()), tail);
  EXPECT_TRUE(platform::IsAbsolutePath(dir));
}

// A user id with no user-database entry falls back to HOME, then to nothing at all.
TEST(DefaultBridgeDir, WithoutUserEntry) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to take a user id without an entry";
  constexpr uid_t kUnknown = 54321;
  EXPECT_TRUE(InChild([] {
    setenv("HOME", "/somewhere", 1);
    return setuid(kUnknown) == 0 &&
           platform::DefaultBridgeDir() == "/somewhere/Library/Application Support/ZAVRO/bridge";
  }));
  EXPECT_TRUE(InChild([] {
    unsetenv("HOME");
    return setuid(kUnknown) == 0 && platform::DefaultBridgeDir() == "/Library/Application Support/ZAVRO/bridge";
  }));
  EXPECT_TRUE(InChild([] {
    setenv("HOME", "", 1);
    return setuid(kUnknown) == 0 && platform::DefaultBridgeDir() == "/Library/Application Support/ZAVRO/bridge";
  }));
}

}  // namespace
}  // namespace zavro
