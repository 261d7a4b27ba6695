// The lines between the plug-in and its editor helper, both ways: framing with the one length
// limit, what each side writes and how the other side reads it.

#include "plugin/framework/linux/HelperProtocol.h"

#include <gtest/gtest.h>

#include "common/Json.h"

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

// The longest line the plug-in sends: a script carrying one app message for the page, which is at
// most one link frame (4 MiB), with every character escaped (2-byte UTF-8 grows the most: to six
// characters in the script, seven once the script is a JSON string in its line).
TEST(HelperLinesTest, TheLimitHoldsTheLongestScriptOfTheLargestAppMessage) {
  constexpr size_t kLargestFrame = 4u << 20;
  const std::string wrapper = R"({"t":"songs.list.result","songs":[{"trackTitle":""}]})";
  std::string title;
  while (title.size() + 2 <= kLargestFrame - wrapper.size()) title += "\xC3\xA9";
  const Json message = {{"t", "songs.list.result"}, {"songs", Json::array({{{"trackTitle", title}}})}};
  const std::string script = "window.ZAVRO && ZAVRO.receive(" + DumpJson(message, /*ascii=*/true) + ")";
  const std::string line = EvalLine(script);
  EXPECT_GT(line.size(), 3 * kLargestFrame) << "escaping grows it more than three times";
  EXPECT_LE(line.size(), kMaxLine + 1) << "the longest script would never reach the page";
}

TEST(HelperLinesTest, BothSidesTakeLinesUpToTheOneLimit) {
  LineBuffer buffer;  // as both sides make it
  const std::string longest(kMaxLine, 'a');
  EXPECT_EQ(buffer.Append(longest + "\n"), std::vector<std::string>{longest});
  EXPECT_EQ(buffer.Append(longest + "b\nnext\n"), std::vector<std::string>{"next"});
  EXPECT_EQ(buffer.Dropped(), 1u);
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
    const HelperEvent e = DecodeHelperEvent(c.line);
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.xid, c.xid) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

TEST(HelperLinesTest, PluginLinesDecodeIntoCommandsAndAnythingElseIsUnknown) {
  using K = HelperCommand::Kind;
  struct Case {
    const char* line;
    K kind;
    std::string text;
    bool on;
    int width, height;
    double scale;
    uint64_t window;
  };
  const Case cases[] = {
      {R"({"t":"load","path":"/b/web/index.html"})", K::Load, "/b/web/index.html", false, 0, 0, 1, 0},
      {R"({"t":"load","path":"web/index.html"})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"load","path":""})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"eval","js":"go"})", K::Eval, "go", false, 0, 0, 1, 0},
      {R"({"t":"eval","js":""})", K::Eval, "", false, 0, 0, 1, 0},
      {R"({"t":"eval"})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"scroll","on":true})", K::Scroll, "", true, 0, 0, 1, 0},
      {R"({"t":"scroll","on":false})", K::Scroll, "", false, 0, 0, 1, 0},
      {R"({"t":"scroll","on":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":800,"h":600,"scale":1})", K::Size, "", false, 800, 600, 1, 0},
      {R"({"t":"size","w":1200,"h":900,"scale":1.5})", K::Size, "", false, 1200, 900, 1.5, 0},
      {R"({"t":"size","w":800,"h":600})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":800,"h":600,"scale":0.5})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":800,"h":600,"scale":4.5})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":800,"h":600,"scale":"2"})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":0,"h":600,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":800,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":800.5,"h":600,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"size","w":4294967296,"h":600,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"embed","window":77,"w":640,"h":420,"scale":2})", K::Embed, "", false, 640, 420, 2, 77},
      {R"({"t":"embed","window":0,"w":640,"h":420,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"embed","window":-3,"w":640,"h":420,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"embed","window":77,"scale":1})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"quit"})", K::Quit, "", false, 0, 0, 1, 0},
      {R"({"t":"restart"})", K::Unknown, "", false, 0, 0, 1, 0},
      {R"({"t":"quit")", K::Unknown, "", false, 0, 0, 1, 0},
      {"", K::Unknown, "", false, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const HelperCommand got = DecodeHelperCommand(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    EXPECT_EQ(got.text, c.text) << c.line;
    EXPECT_EQ(got.on, c.on) << c.line;
    EXPECT_EQ(got.width, c.width) << c.line;
    EXPECT_EQ(got.height, c.height) << c.line;
    EXPECT_EQ(got.scale, c.scale) << c.line;
    EXPECT_EQ(got.window, c.window) << c.line;
  }
}

// Every line ends in its one newline and is ASCII, whatever it carries.
void ExpectOneAsciiLine(const std::string& l) {
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), '\n');
  EXPECT_EQ(l.find('\n'), l.size() - 1) << l;
  for (char c : l) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << l;
}

std::string WithoutNewline(const std::string& l) { return l.substr(0, l.size() - 1); }

TEST(HelperLinesTest, LinesToTheHelperAreOneAsciiLineEachAndReadBackAsSent) {
  using K = HelperCommand::Kind;
  const std::string script = "ZAVRO.receive({\"t\":\"x\",\"s\":\"Caf\xC3\xA9\\n\"});\nnext();";
  const std::string lines[] = {EvalLine(script), LoadLine("/b/ZAVRO.vst3/web/index.html"), ScrollLine(false),
                               SizeLine(800, 600, 1), EmbedLine(77, 640, 420, 1.5), QuitLine()};
  for (const std::string& l : lines) ExpectOneAsciiLine(l);
  EXPECT_EQ(StringField(ParseJson(lines[0]), "js"), script);
  EXPECT_EQ(ParseJson(lines[1]), (Json{{"t", "load"}, {"path", "/b/ZAVRO.vst3/web/index.html"}}));
  EXPECT_EQ(ParseJson(lines[2]), (Json{{"t", "scroll"}, {"on", false}}));
  EXPECT_EQ(ParseJson(lines[3]), (Json{{"t", "size"}, {"w", 800}, {"h", 600}, {"scale", 1.0}}));
  EXPECT_EQ(ParseJson(lines[4]), (Json{{"t", "embed"}, {"window", 77}, {"w", 640}, {"h", 420}, {"scale", 1.5}}));
  EXPECT_EQ(ParseJson(lines[5]), (Json{{"t", "quit"}}));

  const HelperCommand eval = DecodeHelperCommand(WithoutNewline(lines[0]));
  EXPECT_EQ(eval.kind, K::Eval);
  EXPECT_EQ(eval.text, script);
  EXPECT_EQ(DecodeHelperCommand(WithoutNewline(lines[1])).text, "/b/ZAVRO.vst3/web/index.html");
  EXPECT_EQ(DecodeHelperCommand(WithoutNewline(lines[2])).kind, K::Scroll);
  EXPECT_EQ(DecodeHelperCommand(WithoutNewline(lines[3])).width, 800);
  EXPECT_EQ(DecodeHelperCommand(WithoutNewline(lines[4])).window, 77u);
  EXPECT_EQ(DecodeHelperCommand(WithoutNewline(lines[4])).scale, 1.5);
  EXPECT_EQ(DecodeHelperCommand(WithoutNewline(lines[5])).kind, K::Quit);
}

TEST(HelperLinesTest, LinesFromTheHelperAreOneAsciiLineEachAndReadBackAsSent) {
  using K = HelperEvent::Kind;
  const std::string text = "{\"msg\":\"SAMFUI\",\"data\":\"x\"}\nCaf\xC3\xA9";
  const std::string lines[] = {ReadyLine(4194307), LoadedLine(), PaintedLine(), PageLine(text), CrashedLine()};
  for (const std::string& l : lines) ExpectOneAsciiLine(l);
  const HelperEvent ready = DecodeHelperEvent(WithoutNewline(lines[0]));
  EXPECT_EQ(ready.kind, K::Ready);
  EXPECT_EQ(ready.xid, 4194307u);
  EXPECT_EQ(DecodeHelperEvent(WithoutNewline(lines[1])).kind, K::Loaded);
  EXPECT_EQ(DecodeHelperEvent(WithoutNewline(lines[2])).kind, K::Painted);
  const HelperEvent page = DecodeHelperEvent(WithoutNewline(lines[3]));
  EXPECT_EQ(page.kind, K::Page);
  EXPECT_EQ(page.text, text);
  EXPECT_EQ(DecodeHelperEvent(WithoutNewline(lines[4])).kind, K::Crashed);
}

TEST(HelperLinesTest, EveryCutLineIsUnknownToBothSides) {
  const std::string lines[] = {LoadLine("/b/web/index.html"), EvalLine("f()"), ScrollLine(true), SizeLine(800, 600, 2),
                               EmbedLine(77, 640, 420, 2), QuitLine(), ReadyLine(5), LoadedLine(), PaintedLine(),
                               PageLine("{}"), CrashedLine()};
  for (const std::string& line : lines) {
    const std::string whole = WithoutNewline(line);
    for (size_t n = 0; n < whole.size(); ++n) {
      const std::string cut = whole.substr(0, n);
      EXPECT_EQ(DecodeHelperCommand(cut).kind, HelperCommand::Kind::Unknown) << cut;
      EXPECT_EQ(DecodeHelperEvent(cut).kind, HelperEvent::Kind::Unknown) << cut;
    }
  }
}

}  // namespace
}  // namespace zavro::framework::linux_editor
