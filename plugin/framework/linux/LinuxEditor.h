#pragma once
// The editor on Linux (PlatformEditor.h), which is also the framework's IWebView: the page runs in
// our helper program (plugin/webview-helper), embedded by XEmbed into a child window of the host's
// X11 window, so that no GTK or WebKit code is ever loaded into the host's process. The product
// sees only the framework's web-view surface (EvaluateJavaScript, LoadFile, EnableScroll, the
// editor-init function, page messages into OnMessage); nothing of the helper.
//
// Lifecycle (a format adapter's view drives it through PlatformEditor; one LinuxEditor per view):
//   Attach(parent)  child window on our own X connection, helper started on it, the Instance's
//                   editor opened (the editor-init function queues the page's load)
//   Readable / Idle from the host's run loop (the helper's socket, every 16 ms), until
//   Detach()        the Instance's editor closed, "quit" sent, the socket closed, the helper
//                   waited for (killed after a grace period), the window destroyed
// Pre-started helper: at most one per process waits, unembedded, with the page of the last editor
// opened in this process already loaded; Attach adopts it when its program matches (it is moved
// into the window instead of starting cold). Prestart() makes one (PrestartEditor; a format
// adapter calls it when a host creates a view, which hosts do right before attaching it);
// DropPrestarted() ends it (DropPrestartedEditor, when the process's last plug-in instance goes).
// ZAVRO_EDITOR_PRESTART=0 in the environment turns pre-starting off. A pre-started helper also ends
// with the host's process (end of its socket).
//
// Until the page has painted, the window shows the page's background and a quiet "Loading..." (so
// does the helper's own window). A helper that cannot start, does not load its page within the
// start-up timeout, or dies, leaves a plain notice in the window; the host goes on. When the first
// helper dies before its page loaded with its web sandbox on, a second one starts without the
// sandbox (the sandbox cannot run in some sessions, and the page is our own local file).
//
// The content scale: the host's (SetHostScale), else the desktop's, read when the editor is made
// (DesktopScale.h). The helper is told the scale with every size and shows the page at it.
//
// Threads:
// - host GUI thread: the PlatformEditor calls and the observers. Page messages and the page's load
//   reach the Instance from here (it serialises them onto the plug-in's logical main thread).
// - the plug-in's logical main thread (the GUI thread or the framework's idle timer):
//   EvaluateJavaScript, LoadFile, EnableScroll. They only queue lines under `outMutex_` and try a
//   non-blocking send; Idle sends what the socket did not take.
// `outMutex_` also guards the helper's socket against being replaced or closed during a send.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "plugin/framework/Instance.h"
#include "plugin/framework/PlatformEditor.h"
#include "plugin/framework/WebView.h"
#include "plugin/framework/linux/HelperProcess.h"
#include "plugin/framework/linux/HelperProtocol.h"
#include "plugin/framework/linux/X11Child.h"

namespace zavro::framework::linux_editor {

// The notices the window shows instead of a page.
inline constexpr char kNoticeNoHelper[] = "ZAVRO couldn't open its editor: its helper program is missing.";
inline constexpr char kNoticeTimeout[] = "ZAVRO's editor didn't start. Close this window and open it again.";
inline constexpr char kNoticeStopped[] = "ZAVRO's editor stopped. Close this window and open it again.";
inline constexpr char kNoticeLoading[] = "Loading...";  // the server's core font has no ellipsis

class LinuxEditor final : public PlatformEditor, public IWebView {
 public:
  struct Options {
    std::string helperPath;        // empty: zavro-editor-helper next to the module in the bundle
    int startTimeoutMs = 20000;    // page loaded by then, or the notice
    int stopGraceMs = 1000;        // after "quit", before the helper is killed
  };

  explicit LinuxEditor(Instance& instance);
  LinuxEditor(Instance& instance, Options options);
  ~LinuxEditor() override;  // Detach
  LinuxEditor(const LinuxEditor&) = delete;
  LinuxEditor& operator=(const LinuxEditor&) = delete;

  // ---- PlatformEditor: host GUI thread ----
  EditorParent Parent() const override { return EditorParent::X11Window; }
  // `parent` is the host's X11 window id. False (with `error`) only when no window could be made
  // in it; a helper that fails to start still attaches, with the notice.
  [[nodiscard]] bool Attach(void* parent, std::string& error) override;
  void Detach() override;
  bool Attached() const override { return x_.IsOpen(); }
  EditorSize Size() const override { return size_; }
  EditorSize Resize(EditorSize wanted) override;
  double Scale() const override { return scale_; }
  EditorSize SetHostScale(double factor) override;
  int IdleIntervalMs() const override { return 16; }
  // Flushes what the helper has not taken yet, reaps a helper that died and enforces the start-up
  // timeout.
  void Idle() override;
  // The helper's socket; -1 when there is none.
  int ReadableFd() const override { return socketFd_; }
  void Readable() override;

  // Starts the process's pre-started helper for `instance`'s editor, unless there is one or no page
  // is known yet. Host GUI thread.
  static void Prestart(const Instance& instance, const Options& options);
  // Ends the pre-started helper, if any (waits for it). Any thread.
  static void DropPrestarted();
  // The pre-started helper's pid, or -1.
  static pid_t PrestartedPid();
  // True when this editor adopted a pre-started helper.
  bool Adopted() const { return adopted_; }

  pid_t HelperPid() const { return helper_.Pid(); }
  uint64_t Window() const { return x_.Window(); }
  const std::string& Notice() const { return x_.Notice(); }
  bool PageLoaded() const { return phase_ == Phase::Loaded; }
  // Seconds from Attach to the page's first painted frame; negative until then.
  double FirstPaintSeconds() const { return firstPaint_; }

  // ---- IWebView: the plug-in's logical main thread ----
  void EvaluateJavaScript(const std::string& script) override;
  void LoadFile(const std::string& path) override;
  void EnableScroll(bool enable) override;

 private:
  enum class Phase { Closed, Starting, Loaded, Failed };

  bool StartHelper(bool sandbox);
  bool AdoptPrestarted();
  static std::string HelperPathFor(const Instance& instance, const Options& options);
  void HelperGone();
  void Fail(const char* notice);
  void Dispatch(const HelperEvent& event);
  void Queue(const std::string& line);
  void FlushLocked();
  void ApplySize();
  std::string HelperPath() const;

  Instance& instance_;
  Options options_;
  X11Child x_;
  double desktopScale_;
  double hostScale_ = 0;  // none
  double scale_;
  EditorSize size_;
  Phase phase_ = Phase::Closed;
  bool sandbox_ = true;
  bool editorOpen_ = false;
  bool adopted_ = false;
  bool helperReady_ = false;  // it said "ready": its main loop runs and will see a quit line
  LineBuffer lines_;
  int socketFd_ = -1;
  std::chrono::steady_clock::time_point attachedAt_;
  double firstPaint_ = -1;

  std::mutex outMutex_;
  HelperProcess helper_;   // its socket is written under outMutex_
  std::string out_;        // lines not yet sent
  std::string pagePath_;   // for a restarted helper
  bool scroll_ = true;
};

}  // namespace zavro::framework::linux_editor
