#include "tools/headless-host/HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace zavro::host {
namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

int CountBelow(Display* d, ::Window w) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  int count = static_cast<int>(n);
  for (unsigned i = 0; i < n; ++i) count += CountBelow(d, children[i]);
  if (children) XFree(children);
  return count;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

HostWindow::~HostWindow() { Close(); }

bool HostWindow::Open(int width, int height, std::string& error) {
  Close();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    error = "no X display";
    return false;
  }
  // Windows of the editor go away under our queries; a host tolerates that.
  XSetErrorHandler(IgnoreErrors);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = 0x202020;
  attrs.event_mask = KeyPressMask;
  const ::Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWEventMask, &attrs);
  XStoreName(d, w, "ZAVRO editor (headless host)");
  XMapWindow(d, w);
  XSync(d, False);
  display_ = d;
  window_ = w;
  width_ = width;
  height_ = height;
  return true;
}

void HostWindow::Resize(int width, int height) {
  if (!display_) return;
  XResizeWindow(Dpy(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(Dpy(display_), False);
  width_ = width;
  height_ = height;
}

int HostWindow::Descendants() const {
  if (!display_) return 0;
  XSync(Dpy(display_), False);
  return CountBelow(Dpy(display_), window_);
}

namespace {

bool WritePng(Display* d, ::Window window, int width, int height, const std::string& path, std::string& error) {
  XSync(d, False);
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (!image) {
    error = "XGetImage failed";
    return false;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* o = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
      o[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
      o[2] = static_cast<unsigned char>(p & image->blue_mask);
    }
  }
  XDestroyImage(image);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  std::fclose(f);
  if (!ok) error = "PNG encoding failed";
  return ok;
}

}  // namespace

bool HostWindow::Screenshot(const std::string& path, std::string& error) const {
  if (!display_) {
    error = "no window";
    return false;
  }
  return WritePng(Dpy(display_), window_, width_, height_, path, error);
}

bool ScreenshotWindow(uint64_t window, const std::string& path, std::string& error) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    error = "no X display";
    return false;
  }
  const ::Window w = window ? static_cast<::Window>(window) : DefaultRootWindow(d);
  XWindowAttributes attrs{};
  const bool ok = XGetWindowAttributes(d, w, &attrs) && WritePng(d, w, attrs.width, attrs.height, path, error);
  if (!ok && error.empty()) error = "no such window";
  XCloseDisplay(d);
  return ok;
}

// Pixels of the window's content for which `match` holds.
int HostWindow::CountPixels(const std::function<bool(uint32_t)>& match) const {
  if (!display_ || window_ == 0) return 0;
  Display* d = Dpy(display_);
  XSync(d, False);
  XImage* image = XGetImage(d, window_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                            AllPlanes, ZPixmap);
  if (!image) return 0;
  int count = 0;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) count += match(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
  }
  XDestroyImage(image);
  return count;
}

int HostWindow::CountColour(uint32_t rgb) const {
  auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 8; };
  return CountPixels([&](uint32_t p) {
    return near((p >> 16) & 0xff, (rgb >> 16) & 0xff) && near((p >> 8) & 0xff, (rgb >> 8) & 0xff) &&
           near(p & 0xff, rgb & 0xff);
  });
}

int HostWindow::CountWhite() const {
  return CountPixels([](uint32_t p) { return ((p >> 16) & 0xff) >= 0xe0 && ((p >> 8) & 0xff) >= 0xe0 && (p & 0xff) >= 0xe0; });
}

int HostWindow::ShownTopLevels() const {
  if (!display_) return 0;
  Display* d = Dpy(display_);
  XSync(d, False);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  int shown = 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    shown += XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable;
  }
  if (children) XFree(children);
  return shown;
}

bool HostWindow::Click(int x, int y, int button) {
  if (!display_) return false;
  Display* d = Dpy(display_);
  int ev = 0, er = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) return false;
  int rx = 0, ry = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, window_, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(d, static_cast<unsigned>(button), False, CurrentTime);
  XSync(d, False);
  return true;
}

bool HostWindow::Type(const std::string& text) {
  if (!display_) return false;
  Display* d = Dpy(display_);
  for (char c : text) {
    const char name[2] = {c, 0};
    KeySym sym = c == '.'   ? XStringToKeysym("period")
                 : c == '-' ? XStringToKeysym("minus")
                 : c == ' ' ? XStringToKeysym("space")
                            : XStringToKeysym(name);
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  }
  XSync(d, False);
  return true;
}

bool HostWindow::PressKey(const std::string& keysym) {
  if (!display_) return false;
  Display* d = Dpy(display_);
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
  if (code == 0) return false;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  return true;
}

void HostWindow::TakeFocus() {
  if (!display_) return;
  XSetInputFocus(Dpy(display_), window_, RevertToParent, CurrentTime);
  XSync(Dpy(display_), False);
}

std::vector<std::string> HostWindow::KeysReceived() {
  std::vector<std::string> keys;
  if (!display_) return keys;
  Display* d = Dpy(display_);
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != KeyPress || e.xkey.window != window_) continue;
    const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
    keys.emplace_back(name ? name : "?");
  }
  return keys;
}

uint64_t HostWindow::FocusWindow() const {
  if (!display_) return 0;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(Dpy(display_), &focus, &revert);
  return focus == PointerRoot ? 0 : focus;
}

void HostWindow::Destroy() {
  if (!display_ || window_ == 0) return;
  XDestroyWindow(Dpy(display_), window_);
  XSync(Dpy(display_), False);
  window_ = 0;
}

void HostWindow::Close() {
  if (!display_) return;
  Destroy();
  XCloseDisplay(Dpy(display_));
  display_ = nullptr;
}

}  // namespace zavro::host
