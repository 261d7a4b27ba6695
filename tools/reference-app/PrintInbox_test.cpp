#include "tools/reference-app/PrintInbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

using testing::TempDir;

const std::string kName = "ZAVRO Print 2025-03-07 142530 Logic Pro 0123abcd.wav";

// A print as the recorder leaves it: 58-byte float WAV header, then 8 bytes per stereo frame.
std::string PrintBytes(uint64_t frames) {
  std::string s = "RIFF....WAVE";
  s.resize(58 + 8 * frames, '\0');
  return s;
}

class PrintInboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((tmp.File("inbox")).c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tmp.File("taken")).c_str(), 0700), 0);
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(tmp.File("inbox/" + name), std::ios::binary) << bytes;
  }

  TempDir tmp;
  PrintInbox inbox{tmp.File("inbox"), tmp.File("taken")};
};

TEST_F(PrintInboxTest, TakesThePrintOutOfTheFolder) {
  Put(kName, PrintBytes(100));
  const PrintInbox::Result r = inbox.Take(kName, 100);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.path, tmp.File("taken/" + kName));
  EXPECT_EQ(testing::ReadFile(r.path), PrintBytes(100));
  EXPECT_NE(access((tmp.File("inbox/" + kName)).c_str(), F_OK), 0);
}

TEST_F(PrintInboxTest, NeverReplacesATakenPrint) {
  std::ofstream(tmp.File("taken/" + kName)) << "older";
  Put(kName, PrintBytes(1));
  const PrintInbox::Result r = inbox.Take(kName, -1);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.path, tmp.File("taken/" + kName + ".2"));
  EXPECT_EQ(testing::ReadFile(tmp.File("taken/" + kName)), "older");
}

TEST_F(PrintInboxTest, RefusesNamesThatAreNotPrints) {
  std::ofstream(tmp.File("outside.wav")) << PrintBytes(1);
  for (const std::string& name :
       {std::string(""), std::string("notes.txt"), std::string("ZAVRO Print .txt"), std::string("ZAVRO Print /../../outside.wav"),
        std::string("../outside.wav"), std::string("zavro print x.wav"), "ZAVRO Print " + std::string(250, 'x') + ".wav"}) {
    const PrintInbox::Result r = inbox.Take(name, -1);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.reason, "ZAVRO didn't take the print: its file name isn't one of ZAVRO's.") << name;
  }
  EXPECT_EQ(testing::ReadFile(tmp.File("outside.wav")), PrintBytes(1));
}

TEST_F(PrintInboxTest, RefusesMissingLinkedShortAndForeignFiles) {
  std::ofstream(tmp.File("elsewhere.wav")) << PrintBytes(10);
  ASSERT_EQ(symlink((tmp.File("elsewhere.wav")).c_str(), (tmp.File("inbox/ZAVRO Print link.wav")).c_str()), 0);
  ASSERT_EQ(mkdir((tmp.File("inbox/ZAVRO Print dir.wav")).c_str(), 0700), 0);
  Put("ZAVRO Print short.wav", PrintBytes(10));
  Put("ZAVRO Print text.wav", "just some text, long enough to be read as a header");
  const struct {
    const char* name;
    int64_t frames;
    const char* reason;
  } cases[] = {
      {"ZAVRO Print missing.wav", -1, "ZAVRO couldn't find the print in its folder."},
      {"ZAVRO Print link.wav", -1, "ZAVRO couldn't find the print in its folder."},
      {"ZAVRO Print dir.wav", -1, "ZAVRO couldn't find the print in its folder."},
      {"ZAVRO Print short.wav", 20, "ZAVRO couldn't read the print file."},
      {"ZAVRO Print text.wav", -1, "ZAVRO couldn't read the print file."},
  };
  for (const auto& c : cases) {
    const PrintInbox::Result r = inbox.Take(c.name, c.frames);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
  }
  EXPECT_EQ(testing::ReadFile(tmp.File("elsewhere.wav")), PrintBytes(10));
  // A refused print stays where it was.
  EXPECT_EQ(testing::ReadFile(tmp.File("inbox/ZAVRO Print short.wav")), PrintBytes(10));
}

TEST_F(PrintInboxTest, IsPrintName) {
  EXPECT_TRUE(PrintInbox::IsPrintName(kName));
  EXPECT_TRUE(PrintInbox::IsPrintName("ZAVRO Print .wav"));
  EXPECT_FALSE(PrintInbox::IsPrintName("ZAVRO Print.wav"));
  EXPECT_FALSE(PrintInbox::IsPrintName(std::string("ZAVRO Print \0x.wav", 18)));
}

}  // namespace
}  // namespace zavro::refapp
