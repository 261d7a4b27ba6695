// Which URLs count as the bundled page: the navigation rule and the page-message rule rest on it.

#include "plugin/framework/mac/PageUrl.h"

#include <gtest/gtest.h>

namespace zavro::framework::mac {
namespace {

TEST(PageUrlTest, OnlyThePagesOwnFileUrlIsThePage) {
  const std::string page = "/Users/a b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html";
  const struct {
    const char* url;
    bool isPage;
  } cases[] = {
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", true},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html#songs", true},
      {"file://localhost/Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", true},
      {"FILE:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", true},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/ind%65x.html", true},
      {"file:///Users/a b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", true},  // as decoded
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html?x=1", false},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/other.html", false},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/", false},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html/", false},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/x/../index.html", false},
      {"file:///Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html%00", false},
      {"file:///Users/a%2", false},
      {"file:///Users/a%zzb/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", false},
      {"file://evil.example/Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", false},
      {"file://localhost.evil/Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", false},
      {"https://example.com/Users/a%20b/VST3/ZAVRO.vst3/Contents/Resources/web/index.html", false},
      {"about:blank", false},
      {"", false},
      {"file:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPageUrl(c.url, page), c.isPage) << c.url;
  // No page yet: nothing is the page.
  EXPECT_FALSE(IsPageUrl("file:///", ""));
  EXPECT_FALSE(IsPageUrl("file:///index.html", "index.html"));
}

TEST(PageUrlTest, TheReadAccessFolderIsThePagesOwn) {
  EXPECT_EQ(FolderOf("/b/ZAVRO.vst3/Contents/Resources/web/index.html"), "/b/ZAVRO.vst3/Contents/Resources/web");
  EXPECT_EQ(FolderOf("/index.html"), "/");
  EXPECT_EQ(FolderOf("index.html"), "");
}

}  // namespace
}  // namespace zavro::framework::mac
