#pragma once
// The scripts every platform's web view puts into the editor page, from one owner so that the page
// speaks to each platform the same way. The page stays generic (it posts through IPlugSendMsg, as it
// would in any web view); the web view registers three script-message handlers:
//   - "zavro": IPlugSendMsg's argument as JSON text (the framework's page message);
//   - "zavroPainted": the first painted frame after loading ("painted");
//   - "zavroKeyboard": true when a text field is being edited, false when none is any more (focus
//     elsewhere, Escape or Return in it, the window losing the focus); and after every click, the
//     state as it is then, changed or not (a web view that a click made the window's first
//     responder learns that it may give the keyboard back). A button or any other element that
//     takes the focus by a click gives it up at once, so that it is never pressed again by a key
//     meant for the host. A platform that already holds the state it is told does nothing.
// Both WebKitGTK and WKWebView reach handlers as window.webkit.messageHandlers[name].
//
// Pure, any thread.

#include <string>

namespace zavro::framework {

inline constexpr char kPageMessageHandler[] = "zavro";
inline constexpr char kPaintedHandler[] = "zavroPainted";
inline constexpr char kKeyboardHandler[] = "zavroKeyboard";

// Injected at the start of every document of the page.
inline std::string PageBridgeScript() {
  return R"JS((function () {
  const post = (name, value) => window.webkit.messageHandlers[name].postMessage(value);
  window.IPlugSendMsg = function (m) { post("zavro", typeof m === "string" ? m : JSON.stringify(m)); };
  window.addEventListener("load", function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () { post("zavroPainted", "painted"); }); });
  });

  const TEXT_TYPES = ["", "text", "search", "number", "email", "password", "tel", "url"];
  const isField = e => !!e && ((e.tagName === "INPUT" && TEXT_TYPES.includes(e.type)) ||
                               e.tagName === "TEXTAREA" || e.isContentEditable);
  let editing = false;
  const report = always => {
    const now = isField(document.activeElement);
    if (now !== editing || always) { editing = now; post("zavroKeyboard", now); }
  };
  document.addEventListener("focusin", e => {
    if (!isField(e.target) && e.target && typeof e.target.blur === "function") e.target.blur();
    report();
  }, true);
  document.addEventListener("focusout", () => setTimeout(report), true);
  // Once the click is over (its focus moved, its button blurred), whatever it changed.
  for (const type of ["pointerup", "pointercancel"]) {
    window.addEventListener(type, () => setTimeout(() => report(true)), true);
  }
  // After the page's own handlers (a field's Return may apply what it holds).
  window.addEventListener("keydown", e => {
    if ((e.key === "Escape" || e.key === "Enter") && isField(e.target)) e.target.blur();
  });
  window.addEventListener("blur", () => { if (isField(document.activeElement)) document.activeElement.blur(); });
})();)JS";
}

// Evaluated once the page has loaded: scrolling of the page on or off.
inline const char* ScrollScript(bool enable) {
  return enable ? "document.documentElement.style.overflow='';" : "document.documentElement.style.overflow='hidden';";
}

}  // namespace zavro::framework
