#pragma once
// Who has the keyboard: the host's window, except while one of the page's text fields is being
// edited. A DAW's keys (Space for its transport, its shortcuts) must reach the DAW however the user
// clicked around in the editor, so the helper's window takes no keys by default: it does not select
// key events, and X then delivers a key pressed over the editor to the host's window above it.
// When the page starts editing a field (the page script's report, PageScript.h), the helper selects
// key events and takes the X focus; when the field is left (focus elsewhere, Escape, Return) it
// gives the focus back to the window that had it before (or the host's top-level window) and stops
// selecting keys again. When someone else takes the focus meanwhile (the host, for its own window),
// the field is left as a page's field is when its window loses the focus; the toolkit reports no
// such loss while the pointer is over the helper's window, so the focus is looked at every 50 ms
// while a field is edited.
//
// Threads: the GTK main thread.

#include <gtk/gtk.h>

namespace zavro::helper {

class Keyboard {
 public:
  // `plug` is the helper's top-level widget (realized, embedded), `view` the web view in it.
  void Attach(GtkWidget* plug, GtkWidget* view);
  // The page edits a field (true) or no longer does (false).
  void PageWantsKeys(bool wanted);
  bool Held() const { return held_; }

 private:
  void SelectKeys(bool on);
  bool FocusIsOurs() const;
  static gboolean WatchFocus(gpointer self);

  GtkWidget* plug_ = nullptr;
  GtkWidget* view_ = nullptr;
  bool held_ = false;
  unsigned long previousFocus_ = 0;  // an X window id
  unsigned watch_ = 0;               // the focus watch's source id while held
};

}  // namespace zavro::helper
