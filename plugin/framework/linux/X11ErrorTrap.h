#pragma once
// Keeps Xlib's default error handler, which ends the process, away from our calls on our own
// connection while the plug-in runs inside a host's process.
//
// Errors on our connection concern windows the host destroyed under us (ours is a child of its
// window) or a property another client removed. The handler is process-wide, so it is ours only
// while one of our calls runs on the GUI thread, and the host's again afterwards: the errors of our
// connection are only read during those calls. With `sync` the trap waits for the server's answers
// before giving the handler back, so that no error of ours reaches the host's handler later.

#include <X11/Xlib.h>

namespace zavro::framework::linux_editor {

class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* d, bool sync = true)
      : d_(d), sync_(sync), previous_(XSetErrorHandler(Ignore)) {}
  ~X11ErrorTrap() {
    if (d_ && sync_) XSync(d_, False);
    XSetErrorHandler(previous_);
  }
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

 private:
  static int Ignore(Display*, XErrorEvent*) { return 0; }

  Display* d_;
  bool sync_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace zavro::framework::linux_editor
