// The Mac editor's logic against a recording stand-in of its AppKit/WebKit glue: which calls, in
// which order, with which arguments; the main-queue hand-off and its lifetime; the page, navigation
// and keyboard rules; the size limits.

#include "plugin/framework/mac/MacEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Json.h"
#include "plugin/framework/Base64.h"
#include "plugin/framework/PageScript.h"
#include "plugin/framework/testing/TestPlugin.h"
#include "plugin/framework/mac/testing/RecordingGlue.h"

namespace zavro::framework::mac {
namespace {

using framework::testing::PluginOf;
using framework::testing::TestPlugin;
using testing::GlueRecord;
using testing::RecordingGlue;
using Calls = std::vector<std::string>;

constexpr char kBundle[] = "/Users/a b/Library/Audio/Plug-Ins/VST3/ZAVRO.vst3";
const std::string kPage = std::string(kBundle) + "/Contents/Resources/web/index.html";
const std::string kPageUrl = "file:///Users/a%20b/Library/Audio/Plug-Ins/VST3/ZAVRO.vst3/Contents/Resources/web/index.html";
void* const kParent = reinterpret_cast<void*>(0x5000);

std::string PageMessage(const std::string& data) {
  return DumpJson(Json{{"msg", "SAMFUI"}, {"msgTag", 1}, {"ctrlTag", 0}, {"data", EncodeBase64(data)}});
}

ScriptMessage FromPage(const std::string& name, const std::string& text) {
  ScriptMessage m;
  m.name = name;
  m.frameUrl = kPageUrl;
  m.mainFrame = true;
  m.body = ScriptMessage::Body::Text;
  m.text = text;
  return m;
}

ScriptMessage Keyboard(bool editing) {
  ScriptMessage m = FromPage(kKeyboardHandler, "");
  m.body = ScriptMessage::Body::Flag;
  m.flag = editing;
  return m;
}

class MacEditorTest : public ::testing::Test {
 protected:
  MacEditorTest() {
    Config& c = ::zavro::testing::InstanceTestAccess::EditorConfig(instance);
    c.plugWidth = 640, c.plugHeight = 420;
    c.minWidth = 480, c.maxWidth = 1600, c.minHeight = 320, c.maxHeight = 1200;
    c.plugHostResize = true;
    editor = std::make_unique<MacEditor>(
        instance, [this](MacGlueEvents& events) { return std::make_unique<RecordingGlue>(record, events); });
  }

  TestPlugin& plugin() { return PluginOf(instance); }
  MacGlueEvents& events() { return *record.events; }
  // The calls recorded since the last Take.
  Calls Take() {
    Calls now(record.calls.begin() + static_cast<long>(taken), record.calls.end());
    taken = record.calls.size();
    return now;
  }

  // Attached, with the page loaded and painted.
  void Open() {
    std::string error;
    ASSERT_TRUE(editor->Attach(kParent, error)) << error;
    record.RunPosted();
    events().OnPageFinished();
    events().OnScriptMessage(FromPage(kPaintedHandler, "painted"));
    record.RunPosted();
    Take();
  }

  Instance instance{InstanceInfo{kBundle}};
  GlueRecord record;
  std::unique_ptr<MacEditor> editor;
  size_t taken = 0;
};

TEST_F(MacEditorTest, AttachShowsTheBundledPageWithLoadingUntilItHasLoadedAndPainted) {
  EXPECT_EQ(editor->Parent(), EditorParent::NSView);
  std::string error;
  ASSERT_TRUE(editor->Attach(kParent, error)) << error;
  EXPECT_EQ(Take(), (Calls{"CreateContainer 0x5000 640x420", "CreateWebView zavro,zavroPainted,zavroKeyboard",
                           std::string("Notice ") + kNoticeLoading}));
  EXPECT_EQ(record.glue->userScript, PageBridgeScript());
  EXPECT_NE(record.glue->userScript.find("window.IPlugSendMsg"), std::string::npos);

  // The editor-init function asked for the page and no scrolling: both wait for the main queue.
  ASSERT_EQ(record.Pending(), 1u);
  record.RunPosted();
  EXPECT_EQ(Take(), (Calls{"LoadFile " + kPage + " read=" + std::string(kBundle) + "/Contents/Resources/web"}));
  EXPECT_EQ(plugin().uiOpens, 0);

  // Finished loading: no scrolling, the plug-in told; the notice stays until the page has painted.
  events().OnPageFinished();
  EXPECT_EQ(Take(), (Calls{std::string("Evaluate ") + ScrollScript(false), "PostToMainAfter 1000"}));
  EXPECT_EQ(plugin().uiOpens, 1);
  EXPECT_TRUE(editor->PageLoaded());
  events().OnScriptMessage(FromPage(kPaintedHandler, "painted"));
  EXPECT_EQ(Take(), (Calls{"Notice "}));
}

TEST_F(MacEditorTest, TheNoticeGoesOnlyOnceThePageHasBothLoadedAndPainted) {
  std::string error;
  ASSERT_TRUE(editor->Attach(kParent, error));
  record.RunPosted();
  Take();
  events().OnScriptMessage(FromPage(kPaintedHandler, "painted"));  // before the load finished
  EXPECT_EQ(editor->Notice(), kNoticeLoading);
  events().OnPageFinished();
  EXPECT_EQ(editor->Notice(), "");
  EXPECT_EQ(Take().back(), "Notice ");
}

TEST_F(MacEditorTest, AViewThatCannotBeMadeFailsAttachAndAWebViewThatCannotLeavesANotice) {
  std::string error;
  EXPECT_FALSE(editor->Attach(nullptr, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(editor->Attached());
  EXPECT_EQ(Take(), (Calls{"CreateContainer null 640x420", "TearDown"}));
  EXPECT_EQ(record.Pending(), 0u);  // the Instance's editor never opened

  record.failWebView = true;
  ASSERT_TRUE(editor->Attach(kParent, error));
  EXPECT_TRUE(editor->Attached());
  record.RunPosted();
  EXPECT_EQ(Take(), (Calls{"CreateContainer 0x5000 640x420", "CreateWebView zavro,zavroPainted,zavroKeyboard",
                           std::string("Notice ") + kNoticeFailed}));  // and no load
}

TEST_F(MacEditorTest, TheSizeFollowsTheHostWithinTheLimitsInPoints) {
  EXPECT_EQ(editor->Resize({800, 600}), (EditorSize{800, 600}));  // before Attach: kept for it
  std::string error;
  ASSERT_TRUE(editor->Attach(kParent, error));
  EXPECT_EQ(Take().front(), "CreateContainer 0x5000 800x600");
  const struct {
    EditorSize wanted, applied;
  } cases[] = {{{1000, 700}, {1000, 700}}, {{100, 100}, {480, 320}}, {{5000, 5000}, {1600, 1200}}, {{-1, 900}, {480, 900}}};
  for (const auto& c : cases) {
    EXPECT_EQ(editor->Resize(c.wanted), c.applied);
    EXPECT_EQ(Take(), (Calls{"SetSize " + std::to_string(c.applied.width) + "x" + std::to_string(c.applied.height)}));
  }
  // AppKit scales points for the screen: a host's factor changes nothing.
  EXPECT_EQ(editor->SetHostScale(2), (EditorSize{480, 900}));
  EXPECT_EQ(editor->Scale(), 1);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(editor->IdleIntervalMs(), 0);
  EXPECT_EQ(editor->ReadableFd(), -1);
}

TEST_F(MacEditorTest, ScriptsFromAnyThreadReachTheWebViewOnTheMainQueueInOrder) {
  Open();
  std::thread idle([&] {
    for (int i = 0; i < 100; ++i) editor->EvaluateJavaScript("s" + std::to_string(i) + "()");
  });
  idle.join();
  EXPECT_TRUE(Take().empty());        // nothing touches the web view off the main thread
  EXPECT_EQ(record.Pending(), 1u);    // one turn of the main queue for all of them
  record.RunPosted();
  const Calls calls = Take();
  ASSERT_EQ(calls.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)], "Evaluate s" + std::to_string(i) + "()");

  // The product's own path: SendToUI-like scripts through the Instance, and scrolling switched on.
  plugin().EvaluateJavaScript("state()");
  plugin().EnableScroll(true);
  record.RunPosted();
  EXPECT_EQ(Take(), (Calls{"Evaluate state()", std::string("Evaluate ") + ScrollScript(true)}));
}

TEST_F(MacEditorTest, ScriptsInFlightWhenTheEditorGoesAreDropped) {
  // Removed, and removed with the editor itself destroyed, while a drain waits on the main queue.
  for (const bool destroy : {false, true}) {
    Open();
    editor->EvaluateJavaScript("late()");
    ASSERT_EQ(record.Pending(), 1u);
    if (destroy) {
      editor.reset();
    } else {
      editor->Detach();
    }
    EXPECT_EQ(Take(), (Calls{"ReturnKeyboard", "TearDown"}));
    record.RunPosted();
    EXPECT_TRUE(Take().empty()) << destroy;
    plugin().EvaluateJavaScript("after()");  // the Instance's editor is closed
    EXPECT_EQ(record.Pending(), 0u);
  }
}

TEST_F(MacEditorTest, AReattachedEditorIgnoresTheDrainOfItsPreviousLife) {
  Open();
  editor->EvaluateJavaScript("old()");
  std::string error;
  ASSERT_TRUE(editor->Attach(kParent, error));  // takes the old one down first
  EXPECT_EQ(Take().at(1), "TearDown");
  record.RunPosted();  // the old drain and the new one (the page's load)
  const Calls calls = Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("LoadFile ", 0), 0u);
}

TEST_F(MacEditorTest, PendingScriptsAreBounded) {
  Open();
  editor->EvaluateJavaScript(std::string(kMaxPendingScriptBytes + 1, 'x'));  // never fits
  EXPECT_EQ(record.Pending(), 0u);
  const std::string half(kMaxPendingScriptBytes / 2 + 1, 'y');
  editor->EvaluateJavaScript(half);
  editor->EvaluateJavaScript(half);  // would pass the bound: dropped
  editor->EvaluateJavaScript("small()");
  record.RunPosted();
  EXPECT_EQ(Take(), (Calls{"Evaluate " + half, "Evaluate small()"}));
  editor->EvaluateJavaScript(half);  // room again once drained
  record.RunPosted();
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(MacEditorTest, PageMessagesCountOnlyFromTheBundledPagesMainFrame) {
  Open();
  plugin().SetMaxJSStringLength(16);
  const std::string command = R"({"cmd":"ready"})";
  struct Case {
    const char* name;
    ScriptMessage message;
    bool delivered;
  };
  auto with = [&](auto change) {
    ScriptMessage m = FromPage(kPageMessageHandler, PageMessage(command));
    change(m);
    return m;
  };
  const Case cases[] = {
      {"the page", with([](ScriptMessage&) {}), true},
      {"the page at a fragment", with([](ScriptMessage& m) { m.frameUrl += "#songs"; }), true},
      {"a subframe", with([](ScriptMessage& m) { m.mainFrame = false; }), false},
      {"another page", with([](ScriptMessage& m) { m.frameUrl = "https://example.com/"; }), false},
      {"another file", with([](ScriptMessage& m) { m.frameUrl = "file:///tmp/index.html"; }), false},
      {"no frame URL", with([](ScriptMessage& m) { m.frameUrl.clear(); }), false},
      {"not text", with([](ScriptMessage& m) { m.body = ScriptMessage::Body::Other; }), false},
      {"another handler", with([](ScriptMessage& m) { m.name = "other"; }), false},
      {"longer than the plug-in's limit", with([](ScriptMessage& m) { m.text = PageMessage(std::string(17, 'x')); }), false},
      {"at the plug-in's limit", with([](ScriptMessage& m) { m.text = PageMessage(std::string(16, 'x')); }), true},
  };
  for (const Case& c : cases) {
    plugin().messages.clear();
    events().OnScriptMessage(c.message);
    EXPECT_EQ(plugin().messages.size(), c.delivered ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(plugin().messages.size(), 1u);
  EXPECT_EQ(plugin().messages[0].data, std::string(16, 'x'));
}

TEST_F(MacEditorTest, OnlyTheBundledPageMayBeShown) {
  std::string error;
  ASSERT_TRUE(editor->Attach(kParent, error));
  EXPECT_FALSE(events().AllowNavigation(kPageUrl));  // not asked for yet
  record.RunPosted();
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {{kPageUrl, true},
               {kPageUrl + "#x", true},
               {kPageUrl + "?q", false},
               {"file:///Users/a%20b/Library/Audio/Plug-Ins/VST3/ZAVRO.vst3/Contents/Resources/web/other.html", false},
               {"https://example.com/", false},
               {"about:blank", false}};
  for (const auto& c : cases) EXPECT_EQ(events().AllowNavigation(c.url), c.allowed) << c.url;
}

TEST_F(MacEditorTest, EveryKeyboardReportOfThePageReachesTheGlue) {
  Open();
  struct Step {
    ScriptMessage message;
    Calls calls;
  };
  ScriptMessage foreign = Keyboard(true);
  foreign.frameUrl = "https://example.com/";
  const Step steps[] = {
      // A click on a button: the web view may be first responder by now, only the glue knows.
      {Keyboard(false), {"ReturnKeyboard"}},
      {Keyboard(true), {"TakeKeyboard"}},
      {Keyboard(true), {"TakeKeyboard"}},    // still editing, after another click in the field
      {Keyboard(false), {"ReturnKeyboard"}},
      {foreign, {}},
      {FromPage(kKeyboardHandler, "true"), {}},  // not a boolean
      {Keyboard(true), {"TakeKeyboard"}},
  };
  for (const Step& s : steps) {
    events().OnScriptMessage(s.message);
    EXPECT_EQ(Take(), s.calls);
  }
  EXPECT_TRUE(editor->KeyboardTaken());
  // Editing while the editor goes: the keyboard goes back first.
  editor->Detach();
  EXPECT_EQ(Take(), (Calls{"ReturnKeyboard", "TearDown"}));
  EXPECT_FALSE(editor->KeyboardTaken());
}

TEST_F(MacEditorTest, ALoadedPageThatNeverReportsPaintedIsShownAfterTheFallbackDelay) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;  // between the finished load and the delay's end
    Calls calls;                          // from the delay's end on
    std::string notice;
  };
  const Case cases[] = {
      {"nothing comes", [] {}, {"Notice "}, ""},
      {"painted in time", [this] { events().OnScriptMessage(FromPage(kPaintedHandler, "painted")); }, {}, ""},
      {"the page loads again", [this] {
         editor->LoadFile(kPage);
         record.RunPosted();
       }, {}, kNoticeLoading},
      {"the web content stops", [this] { events().OnWebContentGone(); }, {}, kNoticeStopped},
      {"the editor is detached", [this] { editor->Detach(); }, {}, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(editor->Attach(kParent, error));
    record.RunPosted();
    events().OnPageFinished();
    ASSERT_EQ(record.PendingDelayed(), 1u) << c.name;
    EXPECT_EQ(editor->Notice(), kNoticeLoading) << c.name;
    c.meanwhile();
    Take();
    record.RunDelayed();
    EXPECT_EQ(Take(), c.calls) << c.name;
    EXPECT_EQ(editor->Notice(), c.notice) << c.name;
    editor->Detach();
    record.RunDelayed();
  }
}

TEST_F(MacEditorTest, AFailedLoadOrAStoppedPageLeavesANotice) {
  std::string error;
  ASSERT_TRUE(editor->Attach(kParent, error));
  record.RunPosted();
  Take();
  events().OnPageFailed();
  EXPECT_EQ(Take(), (Calls{std::string("Notice ") + kNoticeFailed}));
  events().OnPageFinished();  // too late: the notice stays, the plug-in is not told
  EXPECT_EQ(plugin().uiOpens, 0);

  Open();
  events().OnPageFailed();  // a refused navigation away from the shown page
  EXPECT_TRUE(Take().empty());
  events().OnScriptMessage(Keyboard(true));
  events().OnWebContentGone();
  EXPECT_EQ(Take(), (Calls{"TakeKeyboard", "ReturnKeyboard", std::string("Notice ") + kNoticeStopped}));
  events().OnScriptMessage(Keyboard(true));  // the page is gone, whatever still arrives
  EXPECT_EQ(Take(), Calls{});
}

}  // namespace
}  // namespace zavro::framework::mac
