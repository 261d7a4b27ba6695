#pragma once
// A private extension of the component object for our own headless host's tests, answered only by
// the test bundle (Vst3TestComponent.h; the shipped bundle knows nothing of it): it drives the
// editor and the main thread without a platform view, for what the real editor view cannot do:
// tests without a display, page values recorded exactly as the plug-in sent them, idle ticks on
// demand.
//
// The web view is a C++ object of the calling program; module and program must be built by the
// same compiler and standard library (true for our own tools and tests).

#include "plugin/framework/WebView.h"
#include "plugin/vst3/abi/Base.h"

namespace zavro::vst3 {

class IZavroTestHooks : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x5A415652, 0x4F2D5445, 0x53542D48, 0x4F4F4B53);  // "ZAVRO-TEST-HOOKS"
  // Main thread. Attaches `view` as the editor's web view and runs the editor-init function.
  virtual tresult openEditor(framework::IWebView* view) = 0;  // slot 3
  // Main thread. The page finished loading.
  virtual tresult pageLoaded() = 0;  // slot 4
  // Main thread. A message the page posted (the JSON text given to IPlugSendMsg).
  virtual tresult postPageMessage(const char* text, int32 size) = 0;  // slot 5
  // Main thread. Detaches the view; the program may destroy it afterwards.
  virtual tresult closeEditor() = 0;  // slot 6
  // Main thread. One idle tick now.
  virtual tresult idleTick() = 0;  // slot 7
};

}  // namespace zavro::vst3
