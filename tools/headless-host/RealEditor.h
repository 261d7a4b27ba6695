#pragma once
// The plug-in's real editor view, opened the way a Linux host opens it: createView("editor"),
// setFrame with the host's frame (and its run loop), attached to a plain X11 window of ours. The
// page is read through the PageProbe and clicked through the X server; screenshots come from the
// host window. Needs DISPLAY (tests start their own Xvfb first: common/testing/Xvfb.h).
//
// Threads: the calling thread is the host's GUI thread; every wait runs the run loop, so the
// plug-in's socket and timer callbacks keep coming.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "plugin/vst3/abi/Controller.h"
#include "plugin/vst3/abi/View.h"
#include "tools/headless-host/HostRunLoop.h"
#include "tools/headless-host/HostWindow.h"
#include "tools/headless-host/PageProbe.h"

namespace zavro::host {

class RealEditor {
 public:
  RealEditor() = default;
  ~RealEditor();  // Close
  RealEditor(const RealEditor&) = delete;
  RealEditor& operator=(const RealEditor&) = delete;

  // Creates the view and attaches it to a new host window of the view's size; false with `error`
  // when any step fails. Does not wait for the page (WaitForPage does).
  // `beforeAttach` seconds of the host's loop run between createView and attached (a host's own
  // window work; the plug-in's pre-started helper loads its page meanwhile). A `hostScale` above 0
  // is given to the view (setContentScaleFactor) right after createView, as a HiDPI host does.
  [[nodiscard]] bool Open(IEditController& controller, std::string& error, double beforeAttach = 0,
                          float hostScale = 0);
  // When attached() was called.
  std::chrono::steady_clock::time_point AttachedAt() const { return attachedAt_; }
  // Runs the loop until the page has loaded and painted; false after `seconds`.
  bool WaitForPage(double seconds = 30);
  // True once this view's page has loaded and painted (as the probe last read).
  bool PagePainted() const;
  // removed(), then the view's last release; the host window goes too.
  void Close();
  bool IsOpen() const { return view_ != nullptr; }

  // Runs the host's loop.
  void Run(double seconds) { loop_.RunFor(seconds); }
  bool RunUntil(double seconds, const std::function<bool()>& done);

  // The script's value as a string (run in the page), or `fallback` after `seconds`.
  std::string Eval(const std::string& script, double seconds = 10, const std::string& fallback = "\x01timeout");
  // Waits until the script's value equals `expected`.
  bool WaitForValue(const std::string& script, const std::string& expected, double seconds = 10);
  // A real click at the point (fx, fy) of the element `selector` names (a CSS selector; fractions of
  // its box, the centre by default), with the pointer's `button`; false when the element is not
  // there or not visible. Returns once the page has run a script after the click.
  bool Click(const std::string& selector, double fx = 0.5, double fy = 0.5, int button = 1);
  // True once the page's field `id` is edited and the helper has the keyboard for it (the host's
  // window has lost it), within 5 s: what is typed then goes into the field.
  bool FieldHasTheKeyboard(const std::string& id);
  bool Screenshot(const std::string& path, std::string& error) { return window_.Screenshot(path, error); }
  // The host resizes its window and tells the view (checkSizeConstraint first, as hosts do), then
  // runs its loop for `settle` seconds.
  ViewRect Resize(int width, int height, double settle = 0.05);
  // The host sets a new content scale while the view is open (the view asks for its new size).
  tresult SetScale(float factor);
  // The page's viewport in the window's pixels (innerWidth and innerHeight times devicePixelRatio)
  // and its logical size, as "W x H / w x h"; empty when the page does not answer.
  std::string PageGeometry();

  IPlugView* View() { return view_; }
  HostRunLoop& Loop() { return loop_; }
  HostWindow& Window() { return window_; }
  PageProbe* Probe() { return probe_; }
  pid_t HelperPid() const { return probe_ ? probe_->HelperPid() : -1; }

 private:
  HostRunLoop loop_;
  HostWindow window_;
  PageProbe* probe_ = nullptr;
  IPlugView* view_ = nullptr;
  int connectionsBefore_ = 0;
  std::chrono::steady_clock::time_point attachedAt_;
};

}  // namespace zavro::host
