// The Linux editor's pure rules: the helper's line framing and decoding, the lines sent to it, the
// size limits and the helper's environment.

#include <gtest/gtest.h>

#include "common/Json.h"
#include "plugin/framework/linux/EditorSize.h"
#include "plugin/framework/linux/HelperProcess.h"
#include "plugin/framework/linux/HelperProtocol.h"

namespace zavro::framework::linux_editor {
namespace {

TEST(HelperLinesTest, LinesAreCutAtNewlinesWhateverTheChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    size_t dropped;
  };
  const std::string longLine(20, 'x');
  const Case cases[] = {
      {"one line", {"abc\n"}, {"abc"}, 0},
      {"split over chunks", {"ab", "c\nde", "f\n"}, {"abc", "def"}, 0},
      {"several in one chunk", {"a\nb\n\nc"}, {"a", "b", ""}, 0},
      {"exactly the limit", {std::string(16, 'y') + "\n"}, {std::string(16, 'y')}, 0},
      {"too long, then a good line", {longLine.substr(0, 10), longLine.substr(10) + "\nok\n"}, {"ok"}, 1},
      {"too long in one chunk", {longLine + "\n" + longLine + "\nz\n"}, {"z"}, 2},
  };
  for (const Case& c : cases) {
    LineBuffer buffer(16);
    std::vector<std::string> got;
    for (const std::string& chunk : c.chunks) {
      for (std::string& l : buffer.Append(chunk)) got.push_back(std::move(l));
    }
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(buffer.Dropped(), c.dropped) << c.name;
  }
}

TEST(HelperLinesTest, HelperLinesDecodeIntoEventsAndAnythingElseIsUnknown) {
  using K = HelperEvent::Kind;
  struct Case {
    const char* line;
    K kind;
    uint64_t xid;
    const char* text;
  };
  const Case cases[] = {
      {R"({"t":"ready","xid":4194307})", K::Ready, 4194307, ""},
      {R"({"t":"loaded"})", K::Loaded, 0, ""},
      {R"({"t":"painted"})", K::Painted, 0, ""},
      {R"({"t":"crashed"})", K::Crashed, 0, ""},
      {R"({"t":"page","text":"{\"msg\":\"SAMFUI\"}"})", K::Page, 0, R"({"msg":"SAMFUI"})"},
      {R"({"t":"page","text":5})", K::Unknown, 0, ""},
      {R"({"t":"ready","xid":-1})", K::Unknown, 0, ""},
      {R"({"t":"ready"})", K::Unknown, 0, ""},
      {R"({"t":"other"})", K::Unknown, 0, ""},
      {R"({"t":"loaded")", K::Unknown, 0, ""},
      {R"(["loaded"])", K::Unknown, 0, ""},
      {"", K::Unknown, 0, ""},
  };
  for (const Case& c : cases) {
    const HelperEvent e = DecodeHelperLine(c.line);
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.xid, c.xid) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

TEST(HelperLinesTest, LinesToTheHelperAreOneAsciiLineEachAndCarryTheirValues) {
  const std::string script = "ZAVRO.receive({\"t\":\"x\",\"s\":\"Caf\xC3\xA9\\n\"});\nnext();";
  const std::string lines[] = {EvalLine(script), LoadLine("/b/ZAVRO.vst3/web/index.html"), ScrollLine(false),
                               SizeLine(800, 600), EmbedLine(77, 640, 420), QuitLine()};
  for (const std::string& l : lines) {
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), '\n');
    EXPECT_EQ(l.find('\n'), l.size() - 1) << l;
    for (char c : l) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << l;
  }
  EXPECT_EQ(StringField(ParseJson(lines[0]), "js"), script);
  EXPECT_EQ(ParseJson(lines[1]), (Json{{"t", "load"}, {"path", "/b/ZAVRO.vst3/web/index.html"}}));
  EXPECT_EQ(ParseJson(lines[2]), (Json{{"t", "scroll"}, {"on", false}}));
  EXPECT_EQ(ParseJson(lines[3]), (Json{{"t", "size"}, {"w", 800}, {"h", 600}}));
  EXPECT_EQ(ParseJson(lines[4]), (Json{{"t", "embed"}, {"window", 77}, {"w", 640}, {"h", 420}}));
  EXPECT_EQ(ParseJson(lines[5]), (Json{{"t", "quit"}}));
}

TEST(EditorSizeTest, SizesStayWithinTheConfigurationsLimits) {
  Config c;
  c.plugWidth = 640, c.plugHeight = 420;
  c.minWidth = 480, c.maxWidth = 1600, c.minHeight = 320, c.maxHeight = 1200;
  c.plugHostResize = true;
  EXPECT_EQ(DefaultEditorSize(c), (EditorSize{640, 420}));
  struct Case {
    EditorSize wanted, got;
  };
  const Case cases[] = {{{800, 600}, {800, 600}},     {{479, 319}, {480, 320}},   {{1601, 1201}, {1600, 1200}},
                        {{-5, 0}, {480, 320}},         {{480, 1200}, {480, 1200}}, {{100000, 50}, {1600, 320}}};
  for (const Case& k : cases) {
    EXPECT_EQ(ConstrainEditorSize(c, k.wanted), k.got) << k.wanted.width << "x" << k.wanted.height;
  }
  Config fixed = c;
  fixed.plugHostResize = false;
  EXPECT_EQ(ConstrainEditorSize(fixed, {900, 700}), (EditorSize{640, 420}));
  Config none;  // no size, no limits
  EXPECT_EQ(DefaultEditorSize(none), (EditorSize{640, 420}));
  none.plugHostResize = true;
  EXPECT_EQ(ConstrainEditorSize(none, {3000, 2}), (EditorSize{3000, 2}));
  Config inverted = c;
  inverted.minWidth = 900, inverted.maxWidth = 700;
  EXPECT_EQ(ConstrainEditorSize(inverted, {800, 400}).width, 900);
}

TEST(HelperEnvironmentTest, TheHostsLibraryAndToolkitSettingsStayBehind) {
  const char* env[] = {"DISPLAY=:5",          "HOME=/home/u",       "LD_LIBRARY_PATH=/opt/daw/lib",
                       "LD_PRELOAD=/x.so",    "GTK_PATH=/opt/gtk2", "GDK_BACKEND=wayland",
                       "LC_ALL=de_DE.UTF-8",  "XAUTHORITY=/a",      "ZAVRO_EDITOR_PROBE=/tmp/p",
                       "GTK2_RC_FILES=/x",    "PYTHONPATH=/p",      "DISPLAYX=1",
                       nullptr};
  const std::vector<std::string> got = HelperEnvironment(env);
  const std::vector<std::string> expected = {"DISPLAY=:5",
                                             "HOME=/home/u",
                                             "LC_ALL=de_DE.UTF-8",
                                             "XAUTHORITY=/a",
                                             "ZAVRO_EDITOR_PROBE=/tmp/p",
                                             "WEBKIT_DISABLE_COMPOSITING_MODE=1",
                                             "NO_AT_BRIDGE=1",
                                             "GDK_BACKEND=x11"};
  EXPECT_EQ(got, expected);
  const std::vector<std::string> args = HelperArguments("/b/zavro-editor-helper", 42, {800, 600}, false);
  EXPECT_EQ(args, (std::vector<std::string>{"/b/zavro-editor-helper", "--fd", "3", "--window", "42", "--width", "800",
                                            "--height", "600", "--no-sandbox"}));
}

}  // namespace
}  // namespace zavro::framework::linux_editor
