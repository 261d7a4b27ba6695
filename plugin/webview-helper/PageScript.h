#pragma once
// The scripts the helper puts into its page: the one injected at the start of every document, and
// the pieces evaluated later. The page stays generic (it posts through IPlugSendMsg, as it would in
// any web view); what only this helper needs is here:
//   - IPlugSendMsg posts its argument as JSON text ("zavro" message handler);
//   - the first painted frame after loading is reported ("zavroPainted");
//   - devicePixelRatio is the content scale: the helper shows the page at its content scale with
//     the web view's zoom (X11's toolkits scale by whole numbers only; the helper keeps theirs at 1),
//     and WebKitGTK leaves the zoom out of the ratio it gives a page;
//   - the keyboard ("zavroKeyboard", Keyboard.h): true when a text field is being edited, false when
//     none is any more (focus elsewhere, Escape or Return in it, the window losing the focus). A
//     button or any other element that takes the focus by a click gives it up at once, so that it is
//     never pressed again by a key meant for the host.
//
// Threads: the GTK main thread.

#include <charconv>
#include <string>

namespace zavro::helper {

// Defines the page's devicePixelRatio as `scale`.
inline std::string PixelRatioScript(double scale) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, scale).ptr;
  return "Object.defineProperty(window,'devicePixelRatio',{configurable:true,get:function(){return " +
         std::string(text, end) + ";}});";
}

// The script injected at the start of every document of the page, at content scale `scale`.
inline std::string UserScript(double scale) {
  return PixelRatioScript(scale) + R"JS((function () {
  const post = (name, value) => window.webkit.messageHandlers[name].postMessage(value);
  window.IPlugSendMsg = function (m) { post("zavro", typeof m === "string" ? m : JSON.stringify(m)); };
  window.addEventListener("load", function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () { post("zavroPainted", "painted"); }); });
  });

  const TEXT_TYPES = ["", "text", "search", "number", "email", "password", "tel", "url"];
  const isField = e => !!e && ((e.tagName === "INPUT" && TEXT_TYPES.includes(e.type)) ||
                               e.tagName === "TEXTAREA" || e.isContentEditable);
  let editing = false;
  const report = () => {
    const now = isField(document.activeElement);
    if (now !== editing) { editing = now; post("zavroKeyboard", now); }
  };
  document.addEventListener("focusin", e => {
    if (!isField(e.target) && e.target && typeof e.target.blur === "function") e.target.blur();
    report();
  }, true);
  document.addEventListener("focusout", () => setTimeout(report), true);
  // After the page's own handlers (a field's Return may apply what it holds).
  window.addEventListener("keydown", e => {
    if ((e.key === "Escape" || e.key === "Enter") && isField(e.target)) e.target.blur();
  });
  window.addEventListener("blur", () => { if (isField(document.activeElement)) document.activeElement.blur(); });
})();)JS";
}

// Asks the page for its next painted frame (after a pre-started helper is shown).
inline constexpr char kNextPaint[] = R"JS(requestAnimationFrame(function () { requestAnimationFrame(function () {
  window.webkit.messageHandlers.zavroPainted.postMessage("painted"); }); });)JS";

}  // namespace zavro::helper
