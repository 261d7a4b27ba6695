#include "plugin/platform/PlatformFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plugin/testing/PrintTestSupport.h"

namespace zavro::platform {
namespace {

using zavro::testing::ReadBytes;
using zavro::testing::TempDir;

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

std::string ReadText(const std::string& path) {
  const auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

TEST(PlatformFiles, CreateNewFileMakesAClosedOnExecStreamThatSyncs) {
  TempDir dir;
  std::FILE* f = CreateNewFile(dir.File("a"));
  ASSERT_NE(f, nullptr);
  EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_EQ(std::fputs("hello", f), 1);
  EXPECT_TRUE(SyncFile(f));
  EXPECT_EQ(ReadText(dir.File("a")), "hello");  // synced data is in the file before the close
  EXPECT_EQ(std::fclose(f), 0);
}

TEST(PlatformFiles, CreateNewFileRefusesWhatExistsAndLeavesItAlone) {
  TempDir dir;
  WriteText(dir.File("taken"), "keep");
  ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("dangling").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("taken").c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);

  for (const char* name : {"taken", "dangling", "link", "sub"}) {
    EXPECT_EQ(CreateNewFile(dir.File(name)), nullptr) << name;
  }
  EXPECT_EQ(ReadText(dir.File("taken")), "keep");
  struct stat st;
  EXPECT_NE(lstat(dir.File("target").c_str(), &st), 0) << "a dangling link must not be followed";
}

TEST(PlatformFiles, CreateNewFileFailsWithoutAFolder) {
  TempDir dir;
  WriteText(dir.File("plain"), "x");
  EXPECT_EQ(CreateNewFile(dir.File("missing/a")), nullptr);
  EXPECT_EQ(CreateNewFile(dir.File("plain/a")), nullptr);
}

TEST(PlatformFiles, CreateNewFileHonoursTheUmask) {
  TempDir dir;
  const mode_t old = umask(022);
  std::FILE* f = CreateNewFile(dir.File("a"));
  umask(old);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct stat st;
  ASSERT_EQ(stat(dir.File("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(PlatformFiles, RenameReplacesAndRemoveDeletes) {
  TempDir dir;
  WriteText(dir.File("from"), "new");
  WriteText(dir.File("to"), "old");
  EXPECT_TRUE(RenameFile(dir.File("from"), dir.File("to")));
  EXPECT_EQ(ReadText(dir.File("to")), "new");
  EXPECT_FALSE(RenameFile(dir.File("from"), dir.File("to")));
  EXPECT_TRUE(RemoveFile(dir.File("to")));
  EXPECT_FALSE(RemoveFile(dir.File("to")));
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace zavro::platform
