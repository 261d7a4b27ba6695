#include "plugin/webview-helper/Keyboard.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

namespace zavro::helper {
namespace {

Display* DefaultXDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// True when `w` is `top` or a window inside it.
bool Within(Display* d, Window w, Window top) {
  for (int depth = 0; w != 0 && depth < 64; ++depth) {
    if (w == top) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    w = parent;
  }
  return false;
}

// The top-level window (a child of the root) that holds `w`: the host's window.
Window TopLevelOf(Display* d, Window w) {
  for (int depth = 0; w != 0 && depth < 64; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

bool Viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return w != 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

Window FocusWindow(Display* d) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus;
}

Window XidOf(GtkWidget* widget) {
  GdkWindow* w = widget ? gtk_widget_get_window(widget) : nullptr;
  return w ? GDK_WINDOW_XID(w) : 0;
}

}  // namespace

void Keyboard::Attach(GtkWidget* plug, GtkWidget* view) {
  plug_ = plug;
  view_ = view;
  SelectKeys(false);
}

// GDK selects keys (through XInput 2) on the plug's one X window; its other windows are its own.
void Keyboard::SelectKeys(bool on) {
  GdkWindow* w = plug_ ? gtk_widget_get_window(plug_) : nullptr;
  if (!w) return;
  const auto keys = static_cast<GdkEventMask>(GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
  const GdkEventMask events = gdk_window_get_events(w);
  gdk_window_set_events(w, on ? static_cast<GdkEventMask>(events | keys) : static_cast<GdkEventMask>(events & ~keys));
}

bool Keyboard::FocusIsOurs() const { return Within(DefaultXDisplay(), FocusWindow(DefaultXDisplay()), XidOf(plug_)); }

void Keyboard::PageWantsKeys(bool wanted) {
  const Window plug = XidOf(plug_);
  if (plug == 0 || wanted == held_) return;
  held_ = wanted;
  Display* d = DefaultXDisplay();
  if (wanted) {
    const Window focus = FocusWindow(d);
    if (!Within(d, focus, plug)) previousFocus_ = focus;
    SelectKeys(true);
    XSetInputFocus(d, plug, RevertToParent, CurrentTime);
    gtk_widget_grab_focus(view_);
    watch_ = g_timeout_add(50, WatchFocus, this);
  } else {
    SelectKeys(false);
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    // Given back only while it is still ours: a host that took it keeps it.
    if (FocusIsOurs()) {
      const Window target = previousFocus_ > PointerRoot && Viewable(d, previousFocus_) ? previousFocus_ : TopLevelOf(d, plug);
      if (target != 0) XSetInputFocus(d, target, RevertToParent, CurrentTime);
    }
    previousFocus_ = 0;
  }
  XFlush(d);
}

gboolean Keyboard::WatchFocus(gpointer self) {
  auto* k = static_cast<Keyboard*>(self);
  if (k->FocusIsOurs()) return G_SOURCE_CONTINUE;
  // The page reports the field left; the keys go back to no one in particular meanwhile.
  k->SelectKeys(false);
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(k->view_), "document.activeElement&&document.activeElement.blur()",
                                      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_CONTINUE;  // until the page's report ends the watch
}

}  // namespace zavro::helper
