#include "plugin/framework/linux/X11Child.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "plugin/framework/linux/X11ErrorTrap.h"

namespace zavro::framework::linux_editor {
namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

constexpr unsigned long kBackground = 0x131418;  // the page's own background, so opening does not flash
constexpr unsigned long kText = 0xc8c9ce;

}  // namespace

X11Child::~X11Child() { Close(); }

bool X11Child::Open(uint64_t parent, EditorSize size, std::string& error) {
  Close();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    error = "no X display";
    return false;
  }
  X11ErrorTrap trap(d);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = kBackground;
  attrs.event_mask = ExposureMask | StructureNotifyMask;
  const ::Window w = XCreateWindow(d, static_cast<::Window>(parent), 0, 0, static_cast<unsigned>(size.width),
                                 static_cast<unsigned>(size.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attrs);
  XMapWindow(d, w);
  display_ = d;
  window_ = w;
  size_ = size;
  return true;
}

int X11Child::Fd() const { return display_ ? ConnectionNumber(Dpy(display_)) : -1; }

void X11Child::Resize(EditorSize size) {
  if (!display_) return;
  size_ = size;
  Display* d = Dpy(display_);
  X11ErrorTrap trap(d);
  XResizeWindow(d, window_, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, window_, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XResizeWindow(d, children[i], static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
      XMapWindow(d, children[i]);
    }
    if (children) XFree(children);
  }
}

void X11Child::ShowNotice(const std::string& text) {
  notice_ = text;
  if (!display_) return;
  X11ErrorTrap trap(Dpy(display_));
  XClearWindow(Dpy(display_), window_);
  Draw();
}

void X11Child::Draw() {
  if (!display_ || notice_.empty()) return;
  Display* d = Dpy(display_);
  GC gc = XCreateGC(d, window_, 0, nullptr);
  XSetForeground(d, gc, kText);
  // The server's core font: always there, and the notice needs nothing more.
  XFontStruct* font = XQueryFont(d, XGContextFromGC(gc));
  int y = size_.height / 2 - 8;
  size_t start = 0;
  while (start <= notice_.size()) {
    size_t end = notice_.find('\n', start);
    if (end == std::string::npos) end = notice_.size();
    const int length = static_cast<int>(end - start);
    const int width = font ? XTextWidth(font, notice_.data() + start, length) : 0;
    XDrawString(d, window_, gc, std::max(8, (size_.width - width) / 2), y, notice_.data() + start, length);
    y += 18;
    start = end + 1;
  }
  if (font) XFreeFontInfo(nullptr, font, 1);
  XFreeGC(d, gc);
}

void X11Child::Pump() {
  if (!display_) return;
  Display* d = Dpy(display_);
  X11ErrorTrap trap(d, /*sync=*/false);
  bool exposed = false;
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.count == 0) exposed = true;
  }
  if (exposed) Draw();
  XFlush(d);
}

void X11Child::Close() {
  if (!display_) return;
  Display* d = Dpy(display_);
  {
    X11ErrorTrap trap(d);
    XDestroyWindow(d, static_cast<::Window>(window_));
  }
  XCloseDisplay(d);
  display_ = nullptr;
  window_ = 0;
}

}  // namespace zavro::framework::linux_editor
