// The Mac editor's real glue, run on Linux against a recording Objective-C world (FakeCocoa): the
// messages it sends, in order, with their arguments; the classes it makes; and its methods called
// the way WebKit and AppKit call them.

#include "plugin/framework/mac/objc/CocoaGlue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plugin/framework/mac/testing/FakeCocoa.h"

namespace zavro::framework::mac::objc {
namespace {

using testing::FakeCocoa;
using testing::FakeObject;
using Lines = std::vector<std::string>;

// What WebKit told the editor, and what the editor answers.
struct Events final : MacGlueEvents {
  void OnScriptMessage(const ScriptMessage& m) override { messages.push_back(m); }
  bool AllowNavigation(const std::string& url) override {
    asked.push_back(url);
    return url == allowed;
  }
  void OnPageFinished() override { ++finished; }
  void OnPageFailed() override { ++failed; }
  void OnWebContentGone() override { ++gone; }
  std::vector<ScriptMessage> messages;
  std::vector<std::string> asked;
  std::string allowed = "file:///b/web/index.html";
  int finished = 0, failed = 0, gone = 0;
};

// A block as the block ABI lays it out, recording the policy it is called with.
struct PolicyBlock {
  BlockLayout layout;
  long policy = -1;
  int calls = 0;
};
void PolicyInvoke(void* block, long policy) {
  auto* b = static_cast<PolicyBlock*>(block);
  b->policy = policy;
  ++b->calls;
}
PolicyBlock MakePolicyBlock() {
  PolicyBlock b{};
  b.layout.invoke = reinterpret_cast<void (*)()>(&PolicyInvoke);
  return b;
}

bool HasLine(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
// The position of `line` in `lines` (lines.size() when absent).
size_t At(const Lines& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

class CocoaGlueTest : public ::testing::Test {
 protected:
  // Our classes are made once per process, as on a Mac: one world for every test.
  static FakeCocoa& World() {
    static FakeCocoa world;
    return world;
  }

  void SetUp() override {
    World().firstResponder = World().hostResponder;
    World().refusesFirstResponder.clear();
    World().inWindow = true;
    glue = std::make_unique<CocoaGlue>(World().Apis(), events);
    World().Take();
  }
  void TearDown() override { glue.reset(); }

  void Attach() {
    std::string error;
    ASSERT_TRUE(glue->CreateContainer(World().parentView, {640, 420}, error)) << error;
    ASSERT_TRUE(glue->CreateWebView("bridge();", {"zavro", "zavroPainted", "zavroKeyboard"}));
  }
  FakeObject* WebViewClass() { return World().MadeClass("ZavroWebView_"); }
  FakeObject* DelegateClass() { return World().MadeClass("ZavroPageDelegate_"); }
  FakeObject* WebView() { return World().NewestOf(WebViewClass()); }
  FakeObject* Delegate() { return World().NewestOf(DelegateClass()); }

  Events events;
  std::unique_ptr<CocoaGlue> glue;
};

TEST_F(CocoaGlueTest, OurClassesAreNamedForThisBuildAndLoadAndSubclassWhatTheyMust) {
  FakeObject* webView = WebViewClass();
  FakeObject* delegate = DelegateClass();
  ASSERT_NE(webView, nullptr);
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(webView->id.rfind("ZavroWebView_" + std::string(ZAVRO_OBJC_CLASS_TAG) + "_", 0), 0u) << webView->id;
  EXPECT_EQ(webView->id.size(), std::string("ZavroWebView_").size() + std::string(ZAVRO_OBJC_CLASS_TAG).size() + 17);
  EXPECT_TRUE(webView->registered && delegate->registered);
  EXPECT_EQ(webView->super->id, "WKWebView");
  EXPECT_EQ(delegate->super->id, "NSObject");
  const std::string b = macos::kObjcBoolEncoding;
  EXPECT_EQ(webView->types.at("acceptsFirstResponder"), b + "@:");
  EXPECT_EQ(webView->types.at("performKeyEquivalent:"), b + "@:@");
  EXPECT_EQ(delegate->types.at("webView:decidePolicyForNavigationAction:decisionHandler:"), "v@:@@@?");
  EXPECT_EQ(delegate->types.at("webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:"), "@@:@@@@");
  EXPECT_EQ(delegate->protocols, (std::vector<std::string>{"WKScriptMessageHandler", "WKNavigationDelegate", "WKUIDelegate"}));
}

TEST_F(CocoaGlueTest, AttachBuildsTheViewsAndTheWebViewsConfiguration) {
  Attach();
  const Lines lines = World().Take();
  FakeObject* webView = WebView();
  FakeObject* delegate = Delegate();
  ASSERT_NE(webView, nullptr);
  const std::string container = World().NewestIn(World().parentView)->id;
  const std::string controller = World().NewestOf("WKUserContentController")->id;
  const std::string script = World().NewestOf("WKUserScript")->id;
  const std::string config = World().NewestOf("WKWebViewConfiguration")->id;
  for (const std::string& want : {
           container + " initWithFrame: {0,0,640,420}",
           container + " setWantsLayer: 1",
           "NSView#1 addSubview: " + container,
           delegate->id + " init",
           script + " initWithSource:injectionTime:forMainFrameOnly: \"bridge();\" 0 1",
           controller + " addUserScript: " + script,
           controller + " addScriptMessageHandler:name: " + delegate->id + " \"zavro\"",
           controller + " addScriptMessageHandler:name: " + delegate->id + " \"zavroPainted\"",
           controller + " addScriptMessageHandler:name: " + delegate->id + " \"zavroKeyboard\"",
           webView->id + " initWithFrame:configuration: {0,0,640,420} " + config,
           webView->id + " setAutoresizingMask: 18",
           webView->id + " setNavigationDelegate: " + delegate->id,
           webView->id + " setUIDelegate: " + delegate->id,
           container + " addSubview: " + webView->id,
       }) {
    EXPECT_TRUE(HasLine(lines, want)) << want << "\n" << ::testing::PrintToString(lines);
  }
  EXPECT_LT(At(lines, controller + " addUserScript: " + script),
            At(lines, webView->id + " initWithFrame:configuration: {0,0,640,420} " + config));
  EXPECT_EQ(World().NewestIn(World().NewestIn(World().parentView)), webView);
  EXPECT_EQ(webView->glue, glue.get());
  EXPECT_EQ(delegate->glue, glue.get());

  std::string error;
  EXPECT_FALSE(glue->CreateContainer(nullptr, {640, 420}, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(CocoaGlueTest, ThePageLoadsWithReadAccessToItsFolderAndScriptsEvaluateWithoutHandler) {
  Attach();
  World().Take();
  glue->LoadFile("/b/web/index.html", "/b/web");
  glue->EvaluateScript("ZAVRO.receive({})");
  glue->SetSize({800, 600});
  const Lines lines = World().Take();
  const std::string w = WebView()->id;
  EXPECT_TRUE(HasLine(lines, "NSURL fileURLWithPath:isDirectory: \"/b/web/index.html\" 0"));
  EXPECT_TRUE(HasLine(lines, "NSURL fileURLWithPath:isDirectory: \"/b/web\" 1"));
  EXPECT_TRUE(HasLine(lines, w + " loadFileURL:allowingReadAccessToURL: <file:///b/web/index.html> <file:///b/web/>"));
  EXPECT_TRUE(HasLine(lines, w + " evaluateJavaScript:completionHandler: \"ZAVRO.receive({})\" nil"));
  EXPECT_TRUE(HasLine(lines, World().NewestIn(World().parentView)->id + " setFrame: {0,0,800,600}"));
}

TEST_F(CocoaGlueTest, NavigationsAreDecidedByTheEditorAndNoWindowOpens) {
  Attach();
  auto decide = World().Method<void (*)(void*, void*, void*, void*, void*)>(
      DelegateClass(), "webView:decidePolicyForNavigationAction:decisionHandler:");
  auto action = [&](const std::string& url) {
    FakeObject* a = World().New(World().SystemClass("WKNavigationAction"));
    FakeObject* request = World().New(World().SystemClass("NSURLRequest"));
    FakeObject* u = World().New(World().SystemClass("NSURL"));
    u->text = url;
    a->answers["request"] = reinterpret_cast<uintptr_t>(request);
    request->answers["URL"] = reinterpret_cast<uintptr_t>(u);
    return a;
  };
  const struct {
    std::string url;
    long policy;
  } cases[] = {{"file:///b/web/index.html", macos::kWKNavigationActionPolicyAllow},
               {"https://example.com/", macos::kWKNavigationActionPolicyCancel}};
  for (const auto& c : cases) {
    PolicyBlock block = MakePolicyBlock();
    decide(Delegate(), nullptr, WebView(), action(c.url), &block);
    EXPECT_EQ(block.calls, 1) << c.url;
    EXPECT_EQ(block.policy, c.policy) << c.url;
    EXPECT_EQ(events.asked.back(), c.url);
  }
  auto create = World().Method<void* (*)(void*, void*, void*, void*, void*, void*)>(
      DelegateClass(), "webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:");
  EXPECT_EQ(create(Delegate(), nullptr, WebView(), nullptr, action(events.allowed), nullptr), nullptr);

  // After TearDown a late question is still answered, with a refusal, and the editor is not asked.
  FakeObject* delegate = Delegate();
  glue->TearDown();
  PolicyBlock late = MakePolicyBlock();
  events.asked.clear();
  decide(delegate, nullptr, nullptr, action(events.allowed), &late);
  EXPECT_EQ(late.calls, 1);
  EXPECT_EQ(late.policy, macos::kWKNavigationActionPolicyCancel);
  EXPECT_TRUE(events.asked.empty());
}

TEST_F(CocoaGlueTest, ScriptMessagesReachTheEditorWithTheirFrameAndBody) {
  Attach();
  auto receive = World().Method<void (*)(void*, void*, void*, void*)>(
      DelegateClass(), "userContentController:didReceiveScriptMessage:");
  auto message = [&](const std::string& name, FakeObject* body, bool mainFrame) {
    FakeObject* m = World().New(World().SystemClass("WKScriptMessage"));
    FakeObject* frame = World().New(World().SystemClass("WKFrameInfo"));
    FakeObject* request = World().New(World().SystemClass("NSURLRequest"));
    FakeObject* url = World().New(World().SystemClass("NSURL"));
    url->text = "file:///b/web/index.html";
    m->answers["name"] = reinterpret_cast<uintptr_t>(World().NewString(name));
    m->answers["frameInfo"] = reinterpret_cast<uintptr_t>(frame);
    m->answers["body"] = reinterpret_cast<uintptr_t>(body);
    frame->answers["isMainFrame"] = mainFrame;
    frame->answers["request"] = reinterpret_cast<uintptr_t>(request);
    request->answers["URL"] = reinterpret_cast<uintptr_t>(url);
    return m;
  };
  FakeObject* yes = World().New(World().SystemClass("NSNumber"));
  yes->answers["boolValue"] = 1;
  FakeObject* other = World().New(World().SystemClass("NSDictionary"));
  receive(Delegate(), nullptr, nullptr, message("zavro", World().NewString("{\"msg\":1}"), true));
  receive(Delegate(), nullptr, nullptr, message("zavroKeyboard", yes, false));
  receive(Delegate(), nullptr, nullptr, message("zavro", other, true));
  ASSERT_EQ(events.messages.size(), 3u);
  EXPECT_EQ(events.messages[0].name, "zavro");
  EXPECT_EQ(events.messages[0].frameUrl, "file:///b/web/index.html");
  EXPECT_TRUE(events.messages[0].mainFrame);
  EXPECT_EQ(events.messages[0].body, ScriptMessage::Body::Text);
  EXPECT_EQ(events.messages[0].text, "{\"msg\":1}");
  EXPECT_EQ(events.messages[1].body, ScriptMessage::Body::Flag);
  EXPECT_TRUE(events.messages[1].flag);
  EXPECT_FALSE(events.messages[1].mainFrame);
  EXPECT_EQ(events.messages[2].body, ScriptMessage::Body::Other);

  auto finished = World().Method<void (*)(void*, void*, void*, void*)>(DelegateClass(), "webView:didFinishNavigation:");
  auto failed = World().Method<void (*)(void*, void*, void*, void*, void*)>(
      DelegateClass(), "webView:didFailProvisionalNavigation:withError:");
  auto gone = World().Method<void (*)(void*, void*, void*)>(DelegateClass(), "webViewWebContentProcessDidTerminate:");
  finished(Delegate(), nullptr, WebView(), nullptr);
  failed(Delegate(), nullptr, WebView(), nullptr, nullptr);
  gone(Delegate(), nullptr, WebView());
  EXPECT_EQ(events.finished, 1);
  EXPECT_EQ(events.failed, 1);
  EXPECT_EQ(events.gone, 1);
}

// What happens to the keyboard, step by step, from the host's view as first responder.
enum class Step {
  Click,        // a mouse-down in the web view, as AppKit handles it
  Editing,      // the page reports a field edited (TakeKeyboard)
  NotEditing,   // the page reports none (ReturnKeyboard)
  HostTakes,    // the host makes another view of its own first responder
  HostViewGoes, // the view that had the keyboard before leaves the window
};

TEST_F(CocoaGlueTest, TheKeyboardIsThePagesOnlyWhileAFieldIsEditedAndGoesBackToWhomItWasTakenFrom) {
  enum class Who { Host, WebView, Window, Other };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    Who firstResponder;
    bool pageHasKeys;
    bool hostRefusesItBack = false;
    bool windowHadIt = false;
  } cases[] = {
      {"a click, before the page reports", {Step::Click}, Who::WebView, false},
      {"a click into a text field", {Step::Click, Step::Editing}, Who::WebView, true},
      {"a click on a button or the background", {Step::Click, Step::NotEditing}, Who::Host, false},
      {"the field left (Escape, Return, blur)", {Step::Click, Step::Editing, Step::NotEditing}, Who::Host, false},
      {"another click in the field, reported again", {Step::Click, Step::Editing, Step::Click, Step::Editing},
       Who::WebView, true},
      {"a field the page focused by itself", {Step::Editing}, Who::WebView, true},
      {"... and left", {Step::Editing, Step::NotEditing}, Who::Host, false},
      {"the host took it meanwhile", {Step::Click, Step::Editing, Step::HostTakes, Step::NotEditing}, Who::Other, false},
      {"the host's view refuses it back", {Step::Click, Step::Editing, Step::NotEditing}, Who::Window, false, true},
      {"the host's view left the window", {Step::Click, Step::Editing, Step::HostViewGoes, Step::NotEditing},
       Who::Window, false},
      {"the window had it", {Step::Click, Step::Editing, Step::NotEditing}, Who::Window, false, false, true},
      {"nothing edited, nothing taken", {Step::NotEditing}, Who::Host, false},
  };
  for (const Case& c : cases) {
    glue = std::make_unique<CocoaGlue>(World().Apis(), events);
    Attach();
    FakeObject* webView = WebView();
    FakeObject* host = World().New(World().SystemClass("NSView"));
    FakeObject* other = World().New(World().SystemClass("NSView"));
    FakeObject* next = World().NewestIn(World().parentView);  // the container
    webView->answers["nextResponder"] = reinterpret_cast<uintptr_t>(next);
    World().firstResponder = c.windowHadIt ? World().window : host;
    World().refusesFirstResponder.clear();
    if (c.hostRefusesItBack) World().refusesFirstResponder.insert(host);
    for (const Step step : c.steps) {
      switch (step) {
        case Step::Click: World().Click(webView); break;
        case Step::Editing: glue->TakeKeyboard(); break;
        case Step::NotEditing: glue->ReturnKeyboard(); break;
        case Step::HostTakes: World().firstResponder = other; break;
        case Step::HostViewGoes: host->answers["window"] = 0; break;
      }
    }
    const FakeObject* want = c.firstResponder == Who::Host      ? host
                             : c.firstResponder == Who::WebView ? webView
                             : c.firstResponder == Who::Window  ? World().window
                                                                : other;
    EXPECT_EQ(World().firstResponder, want) << c.name << ": " << World().firstResponder->id;

    // Keys and key equivalents: the page's (WebKit's own handling) or the host's.
    auto keyDown = World().Method<void (*)(void*, void*, void*)>(WebViewClass(), "keyDown:");
    auto flagsChanged = World().Method<void (*)(void*, void*, void*)>(WebViewClass(), "flagsChanged:");
    auto keyEquivalent = World().Method<macos::ObjcBool (*)(void*, void*, void*)>(WebViewClass(), "performKeyEquivalent:");
    FakeObject* event = World().New(World().SystemClass("NSEvent"));
    World().Take();
    keyDown(webView, nullptr, event);
    flagsChanged(webView, nullptr, event);
    const bool taken = keyEquivalent(webView, nullptr, event);
    const Lines lines = World().Take();
    const std::string to = c.pageHasKeys ? "super " + webView->id : next->id;
    EXPECT_TRUE(HasLine(lines, to + " keyDown: " + event->id)) << c.name << "\n" << ::testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(lines, to + " flagsChanged: " + event->id)) << c.name;
    EXPECT_EQ(taken, c.pageHasKeys) << c.name << ": the host's menus and shortcuts";
    EXPECT_EQ(HasLine(lines, "super " + webView->id + " performKeyEquivalent: " + event->id), c.pageHasKeys) << c.name;

    // Whatever happened, the editor's going gives the keyboard back if the web view has it.
    glue.reset();
    EXPECT_NE(World().firstResponder, webView) << c.name;
    World().refusesFirstResponder.clear();
  }
}

TEST_F(CocoaGlueTest, TearDownRemovesEverythingAndLeavesLateCallbacksHarmless) {
  Attach();
  glue->ShowNotice("Loading\u2026");
  glue->TakeKeyboard();
  FakeObject* webView = WebView();
  FakeObject* delegate = Delegate();
  const std::string container = World().NewestIn(World().parentView)->id;
  const std::string controller = World().NewestOf("WKUserContentController")->id;
  World().Take();
  glue->TearDown();
  const Lines lines = World().Take();
  const std::string in[] = {
      World().window->id + " makeFirstResponder: " + World().hostResponder->id,  // the keyboard back first
      controller + " removeScriptMessageHandlerForName: \"zavro\"",
      controller + " removeScriptMessageHandlerForName: \"zavroKeyboard\"",
      controller + " removeAllUserScripts",
      webView->id + " setNavigationDelegate: nil",
      webView->id + " setUIDelegate: nil",
      webView->id + " stopLoading",
      webView->id + " removeFromSuperview",
      webView->id + " release",
      delegate->id + " release",
      container + " removeFromSuperview",
  };
  size_t last = 0;
  for (const std::string& want : in) {
    const size_t at = At(lines, want);
    EXPECT_LT(at, lines.size()) << want;
    EXPECT_GE(at, last) << want << " out of order";
    last = at;
  }
  EXPECT_EQ(webView->glue, nullptr);
  EXPECT_EQ(delegate->glue, nullptr);
  // Late callbacks from WebKit find no glue.
  auto receive = World().Method<void (*)(void*, void*, void*, void*)>(
      DelegateClass(), "userContentController:didReceiveScriptMessage:");
  receive(delegate, nullptr, nullptr, World().New(World().SystemClass("WKScriptMessage")));
  auto accepts = World().Method<macos::ObjcBool (*)(void*, void*)>(WebViewClass(), "acceptsFirstResponder");
  EXPECT_FALSE(accepts(webView, nullptr));
  EXPECT_TRUE(events.messages.empty());
  glue->TearDown();  // twice is nothing
  EXPECT_TRUE(World().Take().empty());
}

TEST_F(CocoaGlueTest, WorkPostedToTheMainQueueRunsInAnAutoreleasePool) {
  static int ran = 0;
  static int depth = -1;
  glue->PostToMain([](void* context) {
    const std::unique_ptr<int> value(static_cast<int*>(context));
    ran += *value;
    depth = World().poolDepth;
  }, new int(7));
  ASSERT_EQ(World().dispatched.size(), 1u);
  const FakeCocoa::Dispatched d = World().dispatched[0];
  World().dispatched.clear();
  EXPECT_EQ(d.queue, World().mainQueue());
  d.work(d.context);
  EXPECT_EQ(ran, 7);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(World().poolDepth, 0);

  // Later, on the same queue and in a pool as well.
  glue->PostToMainAfter(1000, [](void* context) {
    const std::unique_ptr<int> value(static_cast<int*>(context));
    ran += *value;
    depth = World().poolDepth;
  }, new int(5));
  ASSERT_EQ(World().dispatched.size(), 1u);
  const FakeCocoa::Dispatched later = World().dispatched[0];
  World().dispatched.clear();
  EXPECT_EQ(later.queue, World().mainQueue());
  EXPECT_EQ(later.when, 1000u * 1000 * 1000);  // nanoseconds from now
  later.work(later.context);
  EXPECT_EQ(ran, 12);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(World().poolDepth, 0);
}

}  // namespace
}  // namespace zavro::framework::mac::objc
