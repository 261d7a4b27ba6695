#pragma once
// The editor's window on the host's platform: the seam between a format adapter's view (VST3's
// IPlugView) and the platform's web-view editor. Each platform has one implementation in a folder
// of its own, and the build links the one of the platform it builds for (plugin/framework/linux:
// the page in a helper program embedded by XEmbed; plugin/framework/mac: a WKWebView inside a view of
// ours in the host's NSView). The adapter sees only this header.
//
// Lifecycle, one editor per view the host creates:
//   MakePlatformEditor   when the host creates the view (nothing is shown yet)
//   Attach(parent)       into the host's window; opens the Instance's editor (its page loads)
//   Resize, SetHostScale, and the run-loop calls below, until
//   Detach               the Instance's editor closed, everything of the window gone; Attach may
//                        follow again. Destroying an editor detaches it.
//
// Sizes are the host's pixels, kept within the configuration's limits by the rules of
// EditorSize.h (the adapter answers the host's size questions with the same rules). The editor is
// shown at a content scale: the host's factor when it gives one, else the desktop's (a platform
// reads it when the editor is made); its pixels are the configuration's logical sizes times that
// scale, and its page lays out at the logical size.
//
// The keyboard stays with the host's window: an editor takes it only while its page edits a text
// field, and gives it back by itself (a DAW's keys, such as Space for its transport, must reach the
// DAW whatever was clicked in the editor). Nothing of the host's focus calls is needed for that.
//
// The host's run loop. Where the platform's toolkit gives the editor no loop of its own in the
// host's process (Linux), the adapter runs it on the host's: Idle every IdleIntervalMs, and
// Readable whenever ReadableFd is readable. The descriptor may change after any call into the
// editor (a helper restarted, or gone: -1), so adapters look again after each. An editor that
// needs neither answers 0 and -1 and is never called for them.
//
// Pre-starting: hosts create a view right before attaching it, so PrestartEditor, called then,
// lets a platform get its slow part going early (Linux: one helper program per process, with the
// page of the last editor opened, waits to be adopted by the next Attach). DropPrestartedEditor
// ends whatever waits; an adapter calls it when the process's last plug-in instance goes.
//
// Threads: the host's GUI thread for every call, the run-loop callbacks included;
// DropPrestartedEditor from any thread.

#include <memory>
#include <string>

#include "plugin/framework/EditorSize.h"

namespace zavro::framework {

class Instance;

// The kind of window handle an editor embeds into, as the host passes it to Attach.
enum class EditorParent {
  X11Window,  // an X11 window id, cast to a pointer
  NSView,     // an AppKit NSView (an Objective-C object pointer)
};

class PlatformEditor {
 public:
  virtual ~PlatformEditor() = default;

  // The parent this editor takes.
  virtual EditorParent Parent() const = 0;
  // Shows the editor in `parent`; false with `error` when no window could be made there. A page
  // that fails to come up later still counts as attached (the window shows a notice instead).
  [[nodiscard]] virtual bool Attach(void* parent, std::string& error) = 0;
  virtual void Detach() = 0;
  virtual bool Attached() const = 0;
  virtual EditorSize Size() const = 0;
  // Takes the host's size within the limits; returns the size applied.
  virtual EditorSize Resize(EditorSize wanted) = 0;
  // The content scale the editor is shown at.
  virtual double Scale() const = 0;
  // The host's content scale (0: none, the desktop's applies): the editor keeps its logical size at
  // the new scale. Returns the size now in effect, which the adapter tells the host when it changed.
  virtual EditorSize SetHostScale(double factor) = 0;

  // The host's run loop (see above).
  virtual int IdleIntervalMs() const = 0;
  virtual void Idle() = 0;
  virtual int ReadableFd() const = 0;
  virtual void Readable() = 0;
};

// The platform's editor for `instance`'s web-view editor; `instance` outlives it.
std::unique_ptr<PlatformEditor> MakePlatformEditor(Instance& instance);
void PrestartEditor(const Instance& instance);
void DropPrestartedEditor();

}  // namespace zavro::framework
