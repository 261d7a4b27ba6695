#pragma once
// The editor view a host gets from createView("editor"): IPlugView on the framework's editor seam
// (PlatformEditor.h), whatever the platform's editor is; the platform type it takes is the one of
// the editor's parent ("X11EmbedWindowID" for an X11 window, "NSView" on a Mac). When the editor wants the host's run
// loop (Linux), the handlers (IEventHandler for its descriptor, ITimerHandler at its interval) are
// this same object, registered with the IRunLoop that the host's frame answers; a host without one
// cannot show such an editor (attached fails).
//
// The view holds a reference to the component, so the Instance outlives it. Hosts may call
// removed() or simply release the view; both detach the editor.
//
// Sizes are the host's pixels at the view's content scale: the host's factor when it sets one
// (IPlugViewContentScaleSupport, which this view answers; a new factor keeps the logical size and
// is told to the host through resizeView), else the desktop's. onSize takes the host's last size,
// kept within the limits; checkSizeConstraint answers with the same rules.
//
// The keyboard: the host's window keeps it. onKeyDown and onKeyUp answer kResultFalse for every
// key (the page uses no key the host sends, so Space and the host's shortcuts do what the host
// makes them do); the page takes the keyboard itself only while one of its text fields is edited,
// and gives it back on Escape, Return or when the field loses focus. onFocus changes nothing.
//
// Threads: the host's GUI thread for every method (the run-loop callbacks come there too);
// addRef/release from any thread.

#include <atomic>
#include <memory>

#include "plugin/framework/Instance.h"
#include "plugin/framework/PlatformEditor.h"
#include "plugin/vst3/abi/View.h"

namespace zavro::vst3 {

class Vst3EditorView final : public IPlugView,
                             public IPlugViewContentScaleSupport,
                             public IEventHandler,
                             public ITimerHandler {
 public:
  // `owner` is addRef'ed for the view's life.
  Vst3EditorView(FUnknown* owner, framework::Instance& instance);
  ~Vst3EditorView();

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override;
  uint32 release() override;

  tresult isPlatformTypeSupported(const char* type) override;
  tresult attached(void* parent, const char* type) override;
  tresult removed() override;
  tresult onWheel(float distance) override;
  tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
  tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
  tresult getSize(ViewRect* size) override;
  tresult onSize(ViewRect* newSize) override;
  tresult onFocus(TBool state) override;
  tresult setFrame(IPlugFrame* frame) override;
  tresult canResize() override;
  tresult checkSizeConstraint(ViewRect* rect) override;

  tresult setContentScaleFactor(float factor) override;

  void onFDIsSet(int fd) override;
  void onTimer() override;

 private:
  void Unregister();
  void FollowFd();

  std::atomic<uint32> refCount_{1};
  FUnknown* owner_;
  framework::Instance& instance_;
  const std::unique_ptr<framework::PlatformEditor> editor_;
  IPlugFrame* frame_ = nullptr;  // not owned: the host keeps it while the view is attached
  IRunLoop* runLoop_ = nullptr;  // one reference held while attached
  int registeredFd_ = -1;
  bool timerRegistered_ = false;
};

}  // namespace zavro::vst3
