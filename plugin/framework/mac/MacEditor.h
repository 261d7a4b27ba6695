#pragma once
// The editor on a Mac (PlatformEditor.h), which is also the framework's IWebView: a WKWebView in a
// view of ours inside the host's NSView, showing the bundled page. This is the editor's logic; every
// AppKit and WebKit call goes through MacGlue (objc/CocoaGlue on a Mac, a recording stand-in in the
// tests), so all of it runs in the suite on Linux.
//
// Lifecycle (a format adapter's view drives it through PlatformEditor; one MacEditor per view):
//   Attach(parent)  container in the host's view, the web view in it (page script, handlers, our
//                   delegates), "Loading…" over it, the Instance's editor opened: the editor-init
//                   function asks for the page, which loads on the main queue's next turn
//   Resize          the container follows the host's size (points, within the limits)
//   Detach()        the Instance's editor closed, the keyboard given back, the glue torn down, and
//                   scripts still on their way to the main queue dropped
// Attach after Detach starts again.
//
// The page: loaded from its file URL with read access to its own folder only. Only that page may be
// shown (every other navigation is refused, every new window too), and page messages count only
// from it, in its main frame. "Loading…" (the page's background, a quiet label) stays until the page
// has finished loading and painted its first frame, as on Linux; a page that has loaded but not
// reported a painted frame kLoadingFallbackMs later is shown all the same (a web view out of sight
// may not run the page's animation frames, and a page must never stay covered). A page that fails
// to load, or whose web content process ends, leaves a plain notice; the host runs on.
//
// Sizes are points: AppKit scales them for the screen (Retina), so the content scale is always 1
// and the host's content-scale factor changes nothing.
//
// The keyboard stays with the host except while the page edits a text field, as on Linux. A click
// into the page makes the web view the window's first responder (so a click into a field works);
// the page's every report goes to the glue: "zavroKeyboard" true, the keys go to the page (and the
// web view becomes first responder if the page focused a field by itself); false (a click on a
// button or the background, the field left by Escape, Return or blur), the keys go to the host
// and the first responder goes back to whoever had it before the web view. Keys and key
// equivalents while no field is edited pass to the host (the web view's next responder). The
// keyboard goes back too when the web content stops and when the editor goes.
//
// Threads:
// - the host's main thread: the PlatformEditor calls and the glue's events. Page messages and the
//   page's load reach the Instance from here.
// - the plug-in's logical main thread (the host's main thread, or the framework's idle timer
//   thread): EvaluateJavaScript, LoadFile, EnableScroll. They only queue under `mailbox->mutex` and
//   post one drain to the main queue; the drain runs them on the main thread in order. A drain that
//   arrives after Detach (or after the editor is gone) finds its mailbox retired and does nothing.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/framework/Instance.h"
#include "plugin/framework/PlatformEditor.h"
#include "plugin/framework/WebView.h"
#include "plugin/framework/mac/MacGlue.h"

namespace zavro::framework::mac {

inline constexpr char kNoticeLoading[] = "Loading\u2026";
inline constexpr char kNoticeFailed[] = "ZAVRO couldn't open its editor page. Close this window and open it again.";
inline constexpr char kNoticeStopped[] = "ZAVRO's editor stopped. Close this window and open it again.";

// Scripts waiting for the main queue, at most this many bytes in all: past it (a main thread blocked
// for long) newer scripts are dropped, and a single longer script is never queued. The longest
// script is one app message, at most a 4 MiB link frame, escaped for the page.
inline constexpr size_t kMaxPendingScriptBytes = size_t{16} << 20;

// From the page's finished load to its being shown without a painted frame: a visible page paints
// within a few frames of its load.
inline constexpr int kLoadingFallbackMs = 1000;

class MacEditor final : public PlatformEditor, public IWebView, private MacGlueEvents {
 public:
  using GlueFactory = std::function<std::unique_ptr<MacGlue>(MacGlueEvents& events)>;

  MacEditor(Instance& instance, GlueFactory makeGlue);
  ~MacEditor() override;  // Detach
  MacEditor(const MacEditor&) = delete;
  MacEditor& operator=(const MacEditor&) = delete;

  // ---- PlatformEditor: host main thread ----
  EditorParent Parent() const override { return EditorParent::NSView; }
  // `parent` is the host's NSView. False (with `error`) only when no view could be made in it; a
  // web view that fails to come up still attaches, with a notice.
  [[nodiscard]] bool Attach(void* parent, std::string& error) override;
  void Detach() override;
  bool Attached() const override { return glue_ != nullptr; }
  EditorSize Size() const override { return size_; }
  EditorSize Resize(EditorSize wanted) override;
  double Scale() const override { return 1; }
  EditorSize SetHostScale(double) override { return size_; }
  // AppKit runs the web view: nothing of the host's run loop is needed.
  int IdleIntervalMs() const override { return 0; }
  void Idle() override {}
  int ReadableFd() const override { return -1; }
  void Readable() override {}

  // ---- IWebView: the plug-in's logical main thread (see above) ----
  void EvaluateJavaScript(const std::string& script) override;
  void LoadFile(const std::string& path) override;
  void EnableScroll(bool enable) override;

  // ---- State, host main thread ----
  bool PageLoaded() const { return phase_ == Phase::Loaded; }
  const std::string& Notice() const { return notice_; }
  bool KeyboardTaken() const { return keyboard_; }  // the page's last report: a field is edited

 private:
  enum class Phase { Closed, Starting, Loading, Loaded, Failed };

  struct Op {
    enum class Kind { Load, Evaluate, Scroll } kind;
    std::string text;
    bool on = false;
  };
  // Shared with the drains in flight (and the Loading fallback's turn); `owner` is cleared (main
  // thread) when the editor retires it.
  struct Mailbox {
    std::mutex mutex;
    std::vector<Op> ops;
    size_t scriptBytes = 0;
    bool posted = false;
    MacEditor* owner = nullptr;
  };

  void Queue(Op op);
  static void DrainPosted(void* context);
  void Drain(std::vector<Op> ops);
  void RetireMailbox();
  // The Loading fallback's turn for the `load`th load of this mailbox.
  struct LoadingFallback {
    std::shared_ptr<Mailbox> mailbox;
    unsigned load = 0;
  };
  static void LoadingFallbackPosted(void* context);
  void SetNotice(const std::string& text);
  void KeyboardWanted(bool wanted);

  // MacGlueEvents
  void OnScriptMessage(const ScriptMessage& message) override;
  bool AllowNavigation(const std::string& url) override;
  void OnPageFinished() override;
  void OnPageFailed() override;
  void OnWebContentGone() override;

  Instance& instance_;
  GlueFactory makeGlue_;
  std::unique_ptr<MacGlue> glue_;  // while attached
  std::shared_ptr<Mailbox> mailbox_;
  EditorSize size_;
  Phase phase_ = Phase::Closed;
  bool webView_ = false;
  bool editorOpen_ = false;
  bool painted_ = false;
  bool scroll_ = true;
  bool keyboard_ = false;
  unsigned loads_ = 0;  // loads started since Attach
  std::string pagePath_;
  std::string notice_;
};

}  // namespace zavro::framework::mac
