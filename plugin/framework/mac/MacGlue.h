#pragma once
// The Mac editor's narrow view of AppKit and WebKit: what MacEditor asks of them and what they tell
// it. The real glue (objc/CocoaGlue) does each call through the Objective-C runtime; the tests put a
// recording stand-in here (testing/RecordingGlue). The glue holds no rule of the editor's: it makes
// views, forwards WebKit's callbacks, and answers WebKit's questions with the editor's answers.
//
// Threads: the host's main thread (AppKit's) for every call both ways, except PostToMain, which any
// thread may call: it runs `work(context)` later on the main thread, exactly once, in the order of
// the calls (the main dispatch queue). PostToMainAfter runs its work exactly once too.

#include <memory>
#include <string>
#include <vector>

#include "plugin/framework/EditorSize.h"

namespace zavro::framework::mac {

// A message the page posted to one of the web view's script-message handlers.
struct ScriptMessage {
  std::string name;       // the handler's name
  std::string frameUrl;   // the URL of the frame that posted it ("" when it has none)
  bool mainFrame = false;
  enum class Body { Other, Text, Flag } body = Body::Other;
  std::string text;       // Body::Text
  bool flag = false;      // Body::Flag (a JavaScript boolean)
};

// What the glue tells the editor (WebKit's delegate callbacks, on the main thread).
class MacGlueEvents {
 public:
  virtual ~MacGlueEvents() = default;
  virtual void OnScriptMessage(const ScriptMessage& message) = 0;
  // Whether the web view may go to `url` (any frame). The glue refuses every new window itself.
  virtual bool AllowNavigation(const std::string& url) = 0;
  virtual void OnPageFinished() = 0;
  virtual void OnPageFailed() = 0;
  virtual void OnWebContentGone() = 0;
};

class MacGlue {
 public:
  virtual ~MacGlue() = default;

  // A view of ours at `size` (points) inside the host's `parentView`, with the page's background.
  // False with `error` when none could be made there.
  [[nodiscard]] virtual bool CreateContainer(void* parentView, EditorSize size, std::string& error) = 0;
  // The web view filling the container: `userScript` injected at document start in the main frame,
  // a script-message handler under each of `handlers`, our navigation and UI delegate. False when
  // WebKit gave no web view.
  [[nodiscard]] virtual bool CreateWebView(const std::string& userScript, const std::vector<std::string>& handlers) = 0;
  // Loads the file `pagePath` with read access to the folder `readAccessFolder` only.
  virtual void LoadFile(const std::string& pagePath, const std::string& readAccessFolder) = 0;
  virtual void EvaluateScript(const std::string& script) = 0;
  virtual void SetSize(EditorSize size) = 0;
  // A quiet notice over the page, on the page's background; "" hides it.
  virtual void ShowNotice(const std::string& text) = 0;
  // The keyboard. The web view accepts first responder whenever the window offers it (a click
  // into it), remembering whose it was; but it takes key events and key equivalents only between
  // TakeKeyboard and ReturnKeyboard (a text field is being edited), and passes them on to its next
  // responder (the host) otherwise.
  // TakeKeyboard: the web view takes the keys, and becomes first responder if it is not yet.
  // ReturnKeyboard: the keys go to the host again, and if the web view is first responder, the
  // responder it took that from gets it back (else the window). Both may come again with nothing
  // changed: then they do nothing.
  virtual void TakeKeyboard() = 0;
  virtual void ReturnKeyboard() = 0;
  // Everything of ours gone: handlers removed, delegates cleared, views removed and released. No
  // event arrives after this; CreateContainer may follow again.
  virtual void TearDown() = 0;

  // Any thread (see above).
  virtual void PostToMain(void (*work)(void*), void* context) = 0;
  // As PostToMain, `delayMs` milliseconds from now at the earliest (the main thread only).
  virtual void PostToMainAfter(int delayMs, void (*work)(void*), void* context) = 0;
};

}  // namespace zavro::framework::mac
