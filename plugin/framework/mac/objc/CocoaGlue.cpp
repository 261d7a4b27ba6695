#include "plugin/framework/mac/objc/CocoaGlue.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zavro::framework::mac::objc {

using macos::NSRect;

namespace {

// The page's own background and its quiet text colour, so that opening never flashes white.
constexpr double kBackground[3] = {0x13 / 255.0, 0x14 / 255.0, 0x18 / 255.0};
constexpr double kNoticeText[3] = {0x8d / 255.0, 0x90 / 255.0, 0x9b / 255.0};
constexpr double kNoticeFontSize = 12;
constexpr double kNoticeHeight = 20;
constexpr char kGlueIvar[] = "zavroGlue";

// This load's nonce: the address of something of ours and the clock, so that a module unloaded and
// loaded again (perhaps at the same address) names its classes afresh.
std::string LoadNonce() {
  static int anchor;
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(now ^ (reinterpret_cast<uintptr_t>(&anchor) << 16)));
  return text;
}

std::string MethodTypes(const char* returnType, const char* arguments) {
  return std::string(returnType) + "@:" + arguments;
}

struct Posted {
  void (*work)(void*);
  void* context;
  const macos::ObjcApi* objc;
};

macos::DispatchQueue MainQueue(const macos::LibSystemApi& system) {
  return const_cast<macos::DispatchQueue>(system._dispatch_main_q);
}

void RunPosted(void* p) {
  const std::unique_ptr<Posted> posted(static_cast<Posted*>(p));
  void* pool = posted->objc->objc_autoreleasePoolPush();
  posted->work(posted->context);
  posted->objc->objc_autoreleasePoolPop(pool);
}

}  // namespace

ObjcId Runtime::NewString(void* nsStringClass, const std::string& text) const {
  const ObjcId raw = Send<ObjcId>(nsStringClass, "alloc");
  return Send<ObjcId>(raw, "initWithBytes:length:encoding:", static_cast<const void*>(text.data()),
                      static_cast<unsigned long>(text.size()), macos::kNSUTF8StringEncoding);
}

std::string Runtime::Text(ObjcId string) const {
  if (string == nullptr) return {};
  const char* text = Send<const char*>(string, "UTF8String");
  return text ? text : "";
}

// ---- Our classes ---------------------------------------------------------------------------------

struct CocoaGlue::Classes {
  ObjcClass webView = nullptr;
  ObjcClass delegate = nullptr;
  long webViewGlue = 0;   // the ivar's offset in each
  long delegateGlue = 0;
};

namespace {

// A new class under `super`, with the glue's ivar; null when the runtime refuses.
ObjcClass NewClass(const macos::ObjcApi& api, ObjcClass super, const std::string& role) {
  static const std::string suffix = std::string(ZAVRO_OBJC_CLASS_TAG) + "_" + LoadNonce();
  for (int attempt = 0; attempt < 8 && super; ++attempt) {
    const std::string name = "Zavro" + role + "_" + suffix + (attempt ? "_" + std::to_string(attempt) : "");
    if (api.objc_lookUpClass(name.c_str())) continue;
    ObjcClass cls = api.objc_allocateClassPair(super, name.c_str(), 0);
    if (!cls) continue;
    if (!api.class_addIvar(cls, kGlueIvar, sizeof(void*), alignof(void*) == 8 ? 3 : 2, "^v")) return nullptr;
    return cls;
  }
  return nullptr;
}

template <typename Fn>
void AddMethod(const macos::ObjcApi& api, ObjcClass cls, const char* selector, Fn fn, const std::string& types) {
  api.class_addMethod(cls, api.sel_registerName(selector), reinterpret_cast<macos::ObjcImp>(fn), types.c_str());
}

void AddProtocol(const macos::ObjcApi& api, ObjcClass cls, const char* name) {
  // Delegates are asked by selector; the protocol is only declared where the runtime knows it.
  if (macos::ObjcProtocol p = api.objc_getProtocol(name)) api.class_addProtocol(cls, p);
}

long IvarOffset(const macos::ObjcApi& api, ObjcClass cls) {
  return static_cast<long>(api.ivar_getOffset(api.class_getInstanceVariable(cls, kGlueIvar)));
}

}  // namespace

// Made once per load, on the main thread (the first editor's).
const CocoaGlue::Classes* CocoaGlue::OurClasses(const CocoaApis& apis) {
  static const Classes* made = [&]() -> const Classes* {
    const macos::ObjcApi& api = apis.objc;
    const Runtime rt(api, apis.messenger);
    const std::string b = macos::kObjcBoolEncoding;
    auto* c = new Classes;  // lives as long as the classes: the process

    c->webView = NewClass(api, rt.Class(apis.webKit.WKWebView), "WebView");
    if (!c->webView) return nullptr;
    AddMethod(api, c->webView, "acceptsFirstResponder", &WebViewAcceptsFirstResponder, MethodTypes(b.c_str(), ""));
    AddMethod(api, c->webView, "performKeyEquivalent:", &WebViewPerformKeyEquivalent, MethodTypes(b.c_str(), "@"));
    AddMethod(api, c->webView, "keyDown:", &WebViewKeyDown, MethodTypes("v", "@"));
    AddMethod(api, c->webView, "keyUp:", &WebViewKeyUp, MethodTypes("v", "@"));
    AddMethod(api, c->webView, "flagsChanged:", &WebViewFlagsChanged, MethodTypes("v", "@"));
    AddMethod(api, c->webView, "willOpenMenu:withEvent:", &WebViewWillOpenMenu, MethodTypes("v", "@@"));
    api.objc_registerClassPair(c->webView);
    c->webViewGlue = IvarOffset(api, c->webView);

    c->delegate = NewClass(api, rt.Class(apis.objc.NSObject), "PageDelegate");
    if (!c->delegate) return nullptr;
    AddMethod(api, c->delegate, "userContentController:didReceiveScriptMessage:", &DidReceiveScriptMessage,
              MethodTypes("v", "@@"));
    AddMethod(api, c->delegate, "webView:decidePolicyForNavigationAction:decisionHandler:",
              &DecidePolicyForNavigationAction, MethodTypes("v", "@@@?"));
    AddMethod(api, c->delegate, "webView:didFinishNavigation:", &DidFinishNavigation, MethodTypes("v", "@@"));
    AddMethod(api, c->delegate, "webView:didFailProvisionalNavigation:withError:", &DidFailNavigation,
              MethodTypes("v", "@@@"));
    AddMethod(api, c->delegate, "webView:didFailNavigation:withError:", &DidFailNavigation, MethodTypes("v", "@@@"));
    AddMethod(api, c->delegate, "webViewWebContentProcessDidTerminate:", &WebContentProcessDidTerminate,
              MethodTypes("v", "@"));
    AddMethod(api, c->delegate, "webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures:",
              &CreateWebViewWithConfiguration, MethodTypes("@", "@@@@"));
    AddProtocol(api, c->delegate, "WKScriptMessageHandler");
    AddProtocol(api, c->delegate, "WKNavigationDelegate");
    AddProtocol(api, c->delegate, "WKUIDelegate");
    api.objc_registerClassPair(c->delegate);
    c->delegateGlue = IvarOffset(api, c->delegate);
    return c;
  }();
  MadeSlot() = made;
  return made;
}

const CocoaGlue::Classes*& CocoaGlue::MadeSlot() {
  static const Classes* slot = nullptr;
  return slot;
}

CocoaGlue* CocoaGlue::GlueOf(ObjcId self, long offset) {
  return self ? *reinterpret_cast<CocoaGlue**>(static_cast<char*>(self) + offset) : nullptr;
}

void CocoaGlue::SetGlue(ObjcId self, long offset, CocoaGlue* glue) {
  if (self) *reinterpret_cast<CocoaGlue**>(static_cast<char*>(self) + offset) = glue;
}

// The web view accepts first responder while it is ours, so that a click into the page reaches a
// text field there. AppKit asks before it moves the first responder: whose it is until then is
// whom the keyboard goes back to.
ObjcBool CocoaGlue::WebViewAcceptsFirstResponder(ObjcId self, ObjcSel) {
  const Classes* c = MadeSlot();
  CocoaGlue* glue = c ? GlueOf(self, c->webViewGlue) : nullptr;
  if (glue == nullptr) return false;
  glue->NoteHostResponder(glue->rt_.Send<ObjcId>(self, "window"));
  return true;
}

ObjcBool CocoaGlue::WebViewPerformKeyEquivalent(ObjcId self, ObjcSel, ObjcId event) {
  const Classes* c = MadeSlot();
  CocoaGlue* glue = c ? GlueOf(self, c->webViewGlue) : nullptr;
  if (glue == nullptr || !glue->editing_) return false;  // the host's menus and shortcuts
  return glue->rt_.SendSuper<ObjcBool>(self, c->webView, "performKeyEquivalent:", event);
}

void CocoaGlue::WebViewKeyDown(ObjcId self, ObjcSel, ObjcId event) { KeyEvent(self, "keyDown:", event); }
void CocoaGlue::WebViewKeyUp(ObjcId self, ObjcSel, ObjcId event) { KeyEvent(self, "keyUp:", event); }
void CocoaGlue::WebViewFlagsChanged(ObjcId self, ObjcSel, ObjcId event) { KeyEvent(self, "flagsChanged:", event); }

// A key while no text field is edited is the host's (Space for its transport, say), even with the
// web view first responder after a click: up the responder chain, as a view that takes no keys
// passes it.
void CocoaGlue::KeyEvent(ObjcId self, const char* selector, ObjcId event) {
  const Classes* c = MadeSlot();
  CocoaGlue* glue = c ? GlueOf(self, c->webViewGlue) : nullptr;
  if (glue == nullptr) return;  // taken down: out of every window
  const Runtime& rt = glue->rt_;
  if (glue->editing_) {
    rt.SendSuper(self, c->webView, selector, event);
  } else if (const ObjcId next = rt.Send<ObjcId>(self, "nextResponder")) {
    rt.Send(next, selector, event);
  }
}

// No Back, Forward or Reload: the page is all there is.
void CocoaGlue::WebViewWillOpenMenu(ObjcId self, ObjcSel, ObjcId menu, ObjcId) {
  const Classes* c = MadeSlot();
  CocoaGlue* glue = c ? GlueOf(self, c->webViewGlue) : nullptr;
  if (glue && menu) glue->rt_.Send(menu, "removeAllItems");
}

void CocoaGlue::DidReceiveScriptMessage(ObjcId self, ObjcSel, ObjcId, ObjcId message) {
  const Classes* c = MadeSlot();
  CocoaGlue* glue = c ? GlueOf(self, c->delegateGlue) : nullptr;
  if (glue == nullptr || message == nullptr) return;
  const Runtime& rt = glue->rt_;
  ScriptMessage m;
  m.name = rt.Text(rt.Send<ObjcId>(message, "name"));
  if (const ObjcId frame = rt.Send<ObjcId>(message, "frameInfo")) {
    m.mainFrame = rt.Send<ObjcBool>(frame, "isMainFrame");
    const ObjcId request = rt.Send<ObjcId>(frame, "request");
    const ObjcId url = request ? rt.Send<ObjcId>(request, "URL") : nullptr;
    m.frameUrl = url ? rt.Text(rt.Send<ObjcId>(url, "absoluteString")) : "";
  }
  const ObjcId body = rt.Send<ObjcId>(message, "body");
  if (body && rt.Send<ObjcBool>(body, "isKindOfClass:", rt.Class(glue->apis_.foundation.NSString))) {
    m.body = ScriptMessage::Body::Text;
    m.text = rt.Text(body);
  } else if (body && rt.Send<ObjcBool>(body, "isKindOfClass:", rt.Class(glue->apis_.foundation.NSNumber))) {
    m.body = ScriptMessage::Body::Flag;
    m.flag = rt.Send<ObjcBool>(body, "boolValue");
  }
  glue->events_.OnScriptMessage(m);
}

void CocoaGlue::DecidePolicyForNavigationAction(ObjcId self, ObjcSel, ObjcId, ObjcId action, ObjcId handler) {
  const Classes* c = MadeSlot();
  CocoaGlue* glue = c ? GlueOf(self, c->delegateGlue) : nullptr;
  bool allow = false;
  if (glue && action) {
    const Runtime& rt = glue->rt_;
    const ObjcId request = rt.Send<ObjcId>(action, "request");
    const ObjcId url = request ? rt.Send<ObjcId>(request, "URL") : nullptr;
    allow = url && glue->events_.AllowNavigation(rt.Text(rt.Send<ObjcId>(url, "absoluteString")));
  }
  // WebKit requires the handler called exactly once.
  CallBlock(handler, allow ? macos::kWKNavigationActionPolicyAllow : macos::kWKNavigationActionPolicyCancel);
}

void CocoaGlue::DidFinishNavigation(ObjcId self, ObjcSel, ObjcId, ObjcId) {
  const Classes* c = MadeSlot();
  if (CocoaGlue* glue = c ? GlueOf(self, c->delegateGlue) : nullptr) glue->events_.OnPageFinished();
}

void CocoaGlue::DidFailNavigation(ObjcId self, ObjcSel, ObjcId, ObjcId, ObjcId) {
  const Classes* c = MadeSlot();
  if (CocoaGlue* glue = c ? GlueOf(self, c->delegateGlue) : nullptr) glue->events_.OnPageFailed();
}

void CocoaGlue::WebContentProcessDidTerminate(ObjcId self, ObjcSel, ObjcId) {
  const Classes* c = MadeSlot();
  if (CocoaGlue* glue = c ? GlueOf(self, c->delegateGlue) : nullptr) glue->events_.OnWebContentGone();
}

ObjcId CocoaGlue::CreateWebViewWithConfiguration(ObjcId, ObjcSel, ObjcId, ObjcId, ObjcId, ObjcId) { return nullptr; }

// ---- The glue --------------------------------------------------------------------------------------

CocoaGlue::CocoaGlue(const CocoaApis& apis, MacGlueEvents& events)
    : apis_(apis), rt_(apis.objc, apis.messenger), events_(events), classes_(OurClasses(apis)) {}

CocoaGlue::~CocoaGlue() { TearDown(); }

ObjcId CocoaGlue::View(const NSRect& frame, unsigned long autoresizing) const {
  const ObjcId view = rt_.Send<ObjcId>(rt_.Send<ObjcId>(apis_.appKit.NSView, "alloc"), "initWithFrame:", frame);
  if (view) rt_.Send(view, "setAutoresizingMask:", autoresizing);
  return view;
}

void CocoaGlue::SetBackground(ObjcId view, double r, double g, double b) const {
  rt_.Send(view, "setWantsLayer:", ObjcBool{true});
  const ObjcId layer = rt_.Send<ObjcId>(view, "layer");
  const ObjcId color = rt_.Send<ObjcId>(apis_.appKit.NSColor, "colorWithSRGBRed:green:blue:alpha:", r, g, b, 1.0);
  if (layer && color) rt_.Send(layer, "setBackgroundColor:", rt_.Send<void*>(color, "CGColor"));
}

ObjcId CocoaGlue::FileUrl(const std::string& path, bool directory) const {
  const ObjcId text = rt_.NewString(apis_.foundation.NSString, path);
  if (!text) return nullptr;
  const ObjcId url = rt_.Send<ObjcId>(apis_.foundation.NSURL, "fileURLWithPath:isDirectory:", text, ObjcBool{directory});
  rt_.Release(text);
  return url;  // autoreleased
}

bool CocoaGlue::CreateContainer(void* parentView, EditorSize size, std::string& error) {
  TearDown();
  if (parentView == nullptr) {
    error = "no parent view";
    return false;
  }
  size_ = size;
  container_ = View({0, 0, double(size.width), double(size.height)}, 0);
  if (!container_) {
    error = "AppKit made no view";
    return false;
  }
  SetBackground(container_, kBackground[0], kBackground[1], kBackground[2]);
  rt_.Send(parentView, "addSubview:", container_);
  return true;
}

bool CocoaGlue::CreateWebView(const std::string& userScript, const std::vector<std::string>& handlers) {
  if (!container_ || !classes_) return false;
  const ObjcId config = rt_.Send<ObjcId>(rt_.Send<ObjcId>(apis_.webKit.WKWebViewConfiguration, "alloc"), "init");
  if (!config) return false;
  delegate_ = rt_.Send<ObjcId>(rt_.Send<ObjcId>(classes_->delegate, "alloc"), "init");
  SetGlue(delegate_, classes_->delegateGlue, this);
  contentController_ = rt_.Send<ObjcId>(config, "userContentController");
  if (contentController_) rt_.Send<ObjcId>(contentController_, "retain");
  if (contentController_ && delegate_) {
    if (const ObjcId source = rt_.NewString(apis_.foundation.NSString, userScript)) {
      const ObjcId script = rt_.Send<ObjcId>(rt_.Send<ObjcId>(apis_.webKit.WKUserScript, "alloc"),
                                             "initWithSource:injectionTime:forMainFrameOnly:", source,
                                             macos::kWKUserScriptInjectionTimeAtDocumentStart, ObjcBool{true});
      if (script) rt_.Send(contentController_, "addUserScript:", script);
      rt_.Release(script);
      rt_.Release(source);
    }
    for (const std::string& name : handlers) {
      const ObjcId text = rt_.NewString(apis_.foundation.NSString, name);
      if (!text) continue;
      rt_.Send(contentController_, "addScriptMessageHandler:name:", delegate_, text);
      rt_.Release(text);
      handlers_.push_back(name);
    }
  }
  const NSRect frame{0, 0, double(size_.width), double(size_.height)};
  webView_ = rt_.Send<ObjcId>(rt_.Send<ObjcId>(classes_->webView, "alloc"), "initWithFrame:configuration:", frame, config);
  rt_.Release(config);  // the web view keeps its own copy
  if (!webView_) return false;
  SetGlue(webView_, classes_->webViewGlue, this);
  rt_.Send(webView_, "setAutoresizingMask:", macos::kNSViewWidthSizable | macos::kNSViewHeightSizable);
  rt_.Send(webView_, "setNavigationDelegate:", delegate_);
  rt_.Send(webView_, "setUIDelegate:", delegate_);
  rt_.Send(container_, "addSubview:", webView_);
  return true;
}

void CocoaGlue::LoadFile(const std::string& pagePath, const std::string& readAccessFolder) {
  if (!webView_) return;
  const ObjcId page = FileUrl(pagePath, false);
  const ObjcId folder = FileUrl(readAccessFolder, true);
  if (page && folder) rt_.Send<ObjcId>(webView_, "loadFileURL:allowingReadAccessToURL:", page, folder);
}

void CocoaGlue::EvaluateScript(const std::string& script) {
  if (!webView_) return;
  const ObjcId text = rt_.NewString(apis_.foundation.NSString, script);
  if (!text) return;
  rt_.Send(webView_, "evaluateJavaScript:completionHandler:", text, static_cast<ObjcId>(nullptr));
  rt_.Release(text);
}

void CocoaGlue::SetSize(EditorSize size) {
  size_ = size;
  if (container_) rt_.Send(container_, "setFrame:", NSRect{0, 0, double(size.width), double(size.height)});
}

void CocoaGlue::ShowNotice(const std::string& text) {
  if (!container_) return;
  if (!notice_) {
    // Over the web view (added after it), filling the container; the label centred in it.
    const double w = size_.width, h = size_.height;
    notice_ = View({0, 0, w, h}, macos::kNSViewWidthSizable | macos::kNSViewHeightSizable);
    if (!notice_) return;
    SetBackground(notice_, kBackground[0], kBackground[1], kBackground[2]);
    const ObjcId empty = rt_.NewString(apis_.foundation.NSString, "");
    noticeLabel_ = rt_.Send<ObjcId>(apis_.appKit.NSTextField, "labelWithString:", empty);
    rt_.Release(empty);
    if (noticeLabel_) {
      rt_.Send<ObjcId>(noticeLabel_, "retain");
      rt_.Send(noticeLabel_, "setFrame:", NSRect{0, (h - kNoticeHeight) / 2, w, kNoticeHeight});
      rt_.Send(noticeLabel_, "setAutoresizingMask:",
               macos::kNSViewWidthSizable | macos::kNSViewMinYMargin | macos::kNSViewMaxYMargin);
      rt_.Send(noticeLabel_, "setAlignment:", macos::kNSTextAlignmentCenter);
      rt_.Send(noticeLabel_, "setFont:", rt_.Send<ObjcId>(apis_.appKit.NSFont, "systemFontOfSize:", kNoticeFontSize));
      rt_.Send(noticeLabel_, "setTextColor:",
               rt_.Send<ObjcId>(apis_.appKit.NSColor, "colorWithSRGBRed:green:blue:alpha:", kNoticeText[0],
                                kNoticeText[1], kNoticeText[2], 1.0));
      rt_.Send(notice_, "addSubview:", noticeLabel_);
    }
    rt_.Send(container_, "addSubview:", notice_);
  }
  if (noticeLabel_) {
    if (const ObjcId value = rt_.NewString(apis_.foundation.NSString, text)) {
      rt_.Send(noticeLabel_, "setStringValue:", value);
      rt_.Release(value);
    }
  }
  rt_.Send(notice_, "setHidden:", ObjcBool{text.empty()});
}

bool CocoaGlue::WebViewIsFirstResponder(ObjcId window) const {
  const ObjcId responder = window ? rt_.Send<ObjcId>(window, "firstResponder") : nullptr;
  if (!responder || !webView_) return false;
  if (responder == webView_) return true;
  return rt_.Send<ObjcBool>(responder, "isKindOfClass:", rt_.Class(apis_.appKit.NSView)) &&
         rt_.Send<ObjcBool>(responder, "isDescendantOf:", webView_);
}

// The window's first responder, unless it is the web view already or the window itself (null then:
// the window is where the keyboard goes back to when no one else is).
void CocoaGlue::NoteHostResponder(ObjcId window) {
  if (!window || WebViewIsFirstResponder(window)) return;
  const ObjcId responder = rt_.Send<ObjcId>(window, "firstResponder");
  const ObjcId host = responder == window ? nullptr : responder;
  if (host == hostResponder_) return;
  rt_.Release(hostResponder_);
  hostResponder_ = host ? rt_.Send<ObjcId>(host, "retain") : nullptr;
}

void CocoaGlue::TakeKeyboard() {
  if (!webView_) return;
  editing_ = true;
  const ObjcId window = rt_.Send<ObjcId>(webView_, "window");
  if (!window || WebViewIsFirstResponder(window)) return;  // a click gave it already
  // The page edits a field that no click of the user's went to (it focused one itself).
  NoteHostResponder(window);
  rt_.Send<ObjcBool>(window, "makeFirstResponder:", webView_);
}

void CocoaGlue::ReturnKeyboard() {
  editing_ = false;
  const ObjcId window = webView_ ? rt_.Send<ObjcId>(webView_, "window") : nullptr;
  // Only while the web view has it: a host that took it back keeps it.
  if (window && WebViewIsFirstResponder(window)) {
    ObjcId back = hostResponder_;
    // A view of the host's that has left the window meanwhile cannot have it.
    if (back && rt_.Send<ObjcBool>(back, "isKindOfClass:", rt_.Class(apis_.appKit.NSView)) &&
        rt_.Send<ObjcId>(back, "window") != window) {
      back = nullptr;
    }
    if (!back || !rt_.Send<ObjcBool>(window, "makeFirstResponder:", back)) {
      rt_.Send<ObjcBool>(window, "makeFirstResponder:", static_cast<ObjcId>(nullptr));
    }
  }
  rt_.Release(hostResponder_);
  hostResponder_ = nullptr;
}

void CocoaGlue::TearDown() {
  ReturnKeyboard();
  if (contentController_) {
    for (const std::string& name : handlers_) {
      if (const ObjcId text = rt_.NewString(apis_.foundation.NSString, name)) {
        rt_.Send(contentController_, "removeScriptMessageHandlerForName:", text);
        rt_.Release(text);
      }
    }
    rt_.Send(contentController_, "removeAllUserScripts");
    rt_.Release(contentController_);
    contentController_ = nullptr;
  }
  handlers_.clear();
  if (webView_) {
    SetGlue(webView_, classes_->webViewGlue, nullptr);
    rt_.Send(webView_, "setNavigationDelegate:", static_cast<ObjcId>(nullptr));
    rt_.Send(webView_, "setUIDelegate:", static_cast<ObjcId>(nullptr));
    rt_.Send(webView_, "stopLoading");
    rt_.Send(webView_, "removeFromSuperview");
    rt_.Release(webView_);
    webView_ = nullptr;
  }
  if (delegate_) {
    SetGlue(delegate_, classes_->delegateGlue, nullptr);
    rt_.Release(delegate_);
    delegate_ = nullptr;
  }
  for (ObjcId* view : {&noticeLabel_, &notice_, &container_}) {
    if (!*view) continue;
    rt_.Send(*view, "removeFromSuperview");
    rt_.Release(*view);
    *view = nullptr;
  }
}

void CocoaGlue::PostToMain(void (*work)(void*), void* context) {
  auto* posted = new Posted{work, context, &apis_.objc};
  apis_.system.dispatch_async_f(MainQueue(apis_.system), posted, &RunPosted);
}

void CocoaGlue::PostToMainAfter(int delayMs, void (*work)(void*), void* context) {
  auto* posted = new Posted{work, context, &apis_.objc};
  const macos::DispatchTime when = apis_.system.dispatch_time(macos::kDispatchTimeNow, int64_t{delayMs} * macos::kNsecPerMsec);
  apis_.system.dispatch_after_f(when, MainQueue(apis_.system), posted, &RunPosted);
}

}  // namespace zavro::framework::mac::objc
