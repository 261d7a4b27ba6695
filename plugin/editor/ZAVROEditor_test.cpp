#include <gtest/gtest.h>

#include "plugin/editor/Clip.h"
#include "plugin/framework/Base64.h"
#include "plugin/testing/PluginFixture.h"

namespace zavro {
namespace {

class EditorTest : public testing::PluginFixture {
 protected:
  void Connect() {
    instance.IdleTick();  // creates the link client
    plugin().HandleApp(R"({"t":"link","state":"connected"})");
  }
  // Raw page message with `bytes` as its data.
  void RawMessage(const std::string& bytes, int msgTag = 1) {
    const Json msg = {{"msg", "SAMFUI"}, {"msgTag", msgTag}, {"ctrlTag", 7}, {"data", framework::EncodeBase64(bytes)}};
    instance.PostPageMessage(DumpJson(msg));
  }
};

TEST_F(EditorTest, PageMessageLimits) {
  OpenEditor();
  const std::string ready = R"({"cmd":"ready"})";
  struct Case {
    const char* name;
    std::string bytes;
    int tag;
    bool handled;
  };
  std::string padded65536 = ready + std::string(65536 - ready.size(), ' ');
  const Case cases[] = {
      {"plain", ready, 1, true},
      {"65536 bytes", padded65536, 1, true},
      {"65537 bytes", padded65536 + " ", 1, false},
      {"empty", "", 1, false},
      {"message tag 2", ready, 2, false},
  };
  for (const Case& c : cases) {
    const size_t before = StateCount();
    RawMessage(c.bytes, c.tag);
    EXPECT_EQ(StateCount(), before + (c.handled ? 1 : 0)) << c.name;
  }
  // The framework's own decoding: not base64, or not the editor's message type.
  const size_t before = StateCount();
  instance.PostPageMessage(R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":0,"data":"%%%"})");
  instance.PostPageMessage(R"({"msg":"SPVFUI","msgTag":1,"ctrlTag":0,"data":"e30="})");
  instance.PostPageMessage("garbage");
  EXPECT_EQ(StateCount(), before);
}

TEST_F(EditorTest, NothingReachesAClosedEditor) {
  Command({{"cmd", "ready"}});
  EXPECT_TRUE(view.scripts.empty());
  OpenEditor();
  EXPECT_EQ(StateCount(), 1u);  // sent unasked when the page loads
}

TEST_F(EditorTest, NonAsciiIsEscapedForThePage) {
  OpenEditor();
  Command({{"cmd", "song.set"}, {"trackTitle", "é"}});
  ASSERT_FALSE(view.scripts.empty());
  const std::string& script = view.scripts.back();
  EXPECT_NE(script.find("\\u00e9"), std::string::npos);
  for (unsigned char c : script) ASSERT_LT(c, 0x80);
  EXPECT_EQ(script.rfind("window.ZAVRO && ZAVRO.receive({", 0), 0u);
}

TEST_F(EditorTest, LiveStartNeedsAConnectedLink) {
  OpenEditor();
  const size_t scripts = view.scripts.size();
  Command({{"cmd", "live.start"}});
  EXPECT_EQ(view.scripts.size(), scripts);

  Connect();
  Command({{"cmd", "live.start"}});
  EXPECT_EQ(LastState()["live"]["state"], "starting");
  Command({{"cmd", "live.stop"}});
  EXPECT_EQ(LastState()["live"]["state"], "idle");
}

TEST_F(EditorTest, SongSet) {
  OpenEditor();
  Command({{"cmd", "song.set"}, {"trackId", "abc"}, {"trackTitle", 12}});
  EXPECT_EQ(LastState()["song"], (Json{{"trackId", "abc"}, {"versionId", ""}, {"trackTitle", ""},
                                       {"versionTitle", ""}, {"projectTitle", ""}}));
  Command({{"cmd", "song.set"}, {"trackTitle", std::string(300, 'x')}});
  EXPECT_EQ(LastState()["song"]["trackTitle"], std::string(200, 'x'));
  Command({{"cmd", "song.clear"}});
  EXPECT_TRUE(LastState()["song"].is_null());
}

TEST_F(EditorTest, AlignSet) {
  OpenEditor();
  struct Case {
    const char* name;
    Json alignment;
    Json expected;
  };
  const Case cases[] = {
      {"only startPpq", {{"startPpq", 4}},
       {{"startPpq", 4}, {"bpm", nullptr}, {"tsNum", nullptr}, {"tsDen", nullptr}, {"source", "manual"}}},
      {"startPpq as text", {{"startPpq", "4"}}, nullptr},
      {"not an object", 4, nullptr},
      {"all fields", {{"startPpq", 1.5}, {"bpm", 120}, {"tsNum", "x"}, {"tsDen", 4}, {"source", std::string(30, 's')}},
       {{"startPpq", 1.5}, {"bpm", 120}, {"tsNum", "x"}, {"tsDen", 4}, {"source", std::string(20, 's')}}},
      {"source not text", {{"startPpq", 0}, {"source", 3}},
       {{"startPpq", 0}, {"bpm", nullptr}, {"tsNum", nullptr}, {"tsDen", nullptr}, {"source", ""}}},
  };
  for (const Case& c : cases) {
    Command({{"cmd", "align.set"}, {"alignment", c.alignment}});
    EXPECT_EQ(LastState()["alignment"], c.expected) << c.name;
  }
}

TEST_F(EditorTest, PrintArmWithoutAFolderSaysWhy) {
  OpenEditor();
  Command({{"cmd", "print.arm"}});
  EXPECT_EQ(LastState()["print"]["state"], "idle");
  EXPECT_EQ(LastState()["print"]["note"], "Open ZAVRO to print.");
  Command({{"cmd", "print.cancel"}});
  EXPECT_EQ(LastState()["print"]["note"], "Print cancelled.");
}

TEST_F(EditorTest, IgnoredCommands) {
  OpenEditor();
  const size_t before = view.scripts.size();
  for (const Json& c : {Json{{"cmd", 5}}, Json{{"cmd", "unknown"}}, Json{{"nocmd", 1}},
                        Json{{"cmd", "mark"}},  // no playhead published yet
                        Json{{"cmd", "request"}, {"msg", {{"t", "songs.list"}}}}}) {
    Command(c);
  }
  EXPECT_EQ(view.scripts.size(), before);
}

TEST(Clip, CutsAtBytesWithoutSplittingCharacters) {
  EXPECT_EQ(Clip(Json("abcdef"), 4), "abcd");
  EXPECT_EQ(Clip(Json("ab"), 4), "ab");
  EXPECT_EQ(Clip(Json(5), 4), "");
  EXPECT_EQ(Clip(Json(nullptr), 4), "");
  EXPECT_EQ(Clip(Json("aé"), 2), "a");          // é is two bytes
  EXPECT_EQ(Clip(Json("a☕b"), 3), "a");        // ☕ is three bytes
  EXPECT_EQ(Clip(Json("a☕b"), 4), "a☕");
}

}  // namespace
}  // namespace zavro
