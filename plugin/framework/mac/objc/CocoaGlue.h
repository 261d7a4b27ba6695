#pragma once
// The Mac editor's glue on AppKit and WebKit (MacGlue.h), through the Objective-C runtime and the
// tables of common/macos (Objc, LibSystem, AppKit, WebKit, Foundation): no Objective-C source, no
// header of the system. What it makes:
//   - the container: a plain NSView of ours in the host's view, on the page's background;
//   - the web view: an instance of our subclass of WKWebView, which accepts first responder (so a
//     click into the page reaches it), noting whose it was, but passes key events and key
//     equivalents to its next responder (the host) unless TakeKeyboard gave it the keys, and shows
//     no context menu;
//   - one delegate object of ours for the page: its script-message handlers, its navigation delegate
//     (each navigation asks MacGlueEvents::AllowNavigation; the decision handler is a block, called
//     through the block ABI) and its UI delegate (no new windows: createWebView... answers nil);
//   - the notice: a view over the web view, on the page's background, with a quiet label.
// Our classes are made at run time once per load of the module, named "Zavro<Role>_<tag>_<nonce>":
// the build's tag (ZAVRO_OBJC_CLASS_TAG, from CMake) and a nonce of this load, since every plug-in
// in a host shares one Objective-C namespace and a class left by an unloaded copy of this module
// would point into code that is gone. Each instance of ours holds its CocoaGlue in an ivar, cleared
// at TearDown, so a callback WebKit still delivers afterwards does nothing (a decision: cancel).
//
// Threads: the main thread, except PostToMain (dispatch_async_f on the main queue, inside an
// autorelease pool; PostToMainAfter: dispatch_after_f).

#include <string>
#include <vector>

#include "common/macos/AppKitApi.h"
#include "common/macos/FoundationApi.h"
#include "common/macos/LibSystemApi.h"
#include "common/macos/ObjcApi.h"
#include "common/macos/WebKitApi.h"
#include "plugin/framework/mac/MacGlue.h"
#include "plugin/framework/mac/objc/Objc.h"

namespace zavro::framework::mac::objc {

struct CocoaApis {
  const macos::ObjcApi& objc;
  const macos::LibSystemApi& system;
  const macos::AppKitApi& appKit;
  const macos::WebKitApi& webKit;
  const macos::FoundationApi& foundation;
  Messenger* messenger = nullptr;  // none on a Mac (see Objc.h)
};

class CocoaGlue final : public MacGlue {
 public:
  CocoaGlue(const CocoaApis& apis, MacGlueEvents& events);
  ~CocoaGlue() override;  // TearDown
  CocoaGlue(const CocoaGlue&) = delete;
  CocoaGlue& operator=(const CocoaGlue&) = delete;

  bool CreateContainer(void* parentView, EditorSize size, std::string& error) override;
  bool CreateWebView(const std::string& userScript, const std::vector<std::string>& handlers) override;
  void LoadFile(const std::string& pagePath, const std::string& readAccessFolder) override;
  void EvaluateScript(const std::string& script) override;
  void SetSize(EditorSize size) override;
  void ShowNotice(const std::string& text) override;
  void TakeKeyboard() override;
  void ReturnKeyboard() override;
  void TearDown() override;
  void PostToMain(void (*work)(void*), void* context) override;
  void PostToMainAfter(int delayMs, void (*work)(void*), void* context) override;

 private:
  struct Classes;
  static const Classes* OurClasses(const CocoaApis& apis);
  static const Classes*& MadeSlot();  // what OurClasses made, for the methods of our classes
  static CocoaGlue* GlueOf(ObjcId self, long offset);
  static void SetGlue(ObjcId self, long offset, CocoaGlue* glue);

  // The methods of our classes.
  static ObjcBool WebViewAcceptsFirstResponder(ObjcId self, ObjcSel);
  static ObjcBool WebViewPerformKeyEquivalent(ObjcId self, ObjcSel, ObjcId event);
  static void WebViewKeyDown(ObjcId self, ObjcSel, ObjcId event);
  static void WebViewKeyUp(ObjcId self, ObjcSel, ObjcId event);
  static void WebViewFlagsChanged(ObjcId self, ObjcSel, ObjcId event);
  static void KeyEvent(ObjcId self, const char* selector, ObjcId event);
  static void WebViewWillOpenMenu(ObjcId self, ObjcSel, ObjcId menu, ObjcId event);
  static void DidReceiveScriptMessage(ObjcId self, ObjcSel, ObjcId controller, ObjcId message);
  static void DecidePolicyForNavigationAction(ObjcId self, ObjcSel, ObjcId webView, ObjcId action, ObjcId handler);
  static void DidFinishNavigation(ObjcId self, ObjcSel, ObjcId webView, ObjcId navigation);
  static void DidFailNavigation(ObjcId self, ObjcSel, ObjcId webView, ObjcId navigation, ObjcId error);
  static void WebContentProcessDidTerminate(ObjcId self, ObjcSel, ObjcId webView);
  static ObjcId CreateWebViewWithConfiguration(ObjcId self, ObjcSel, ObjcId webView, ObjcId configuration,
                                               ObjcId action, ObjcId features);

  ObjcId View(const macos::NSRect& frame, unsigned long autoresizing) const;
  void SetBackground(ObjcId view, double r, double g, double b) const;
  ObjcId FileUrl(const std::string& path, bool directory) const;
  bool WebViewIsFirstResponder(ObjcId window) const;
  void NoteHostResponder(ObjcId window);

  CocoaApis apis_;
  Runtime rt_;
  MacGlueEvents& events_;
  const Classes* classes_;
  EditorSize size_;
  ObjcId container_ = nullptr;           // each of these held (+1) until TearDown
  ObjcId webView_ = nullptr;
  ObjcId contentController_ = nullptr;
  ObjcId delegate_ = nullptr;
  ObjcId notice_ = nullptr;
  ObjcId noticeLabel_ = nullptr;
  ObjcId hostResponder_ = nullptr;       // whose first responder the web view took (+1), or null
  std::vector<std::string> handlers_;
  bool editing_ = false;                 // TakeKeyboard's: the keys go to the page
};

}  // namespace zavro::framework::mac::objc
