#pragma once
// The scripts the helper puts into its page: the one injected at the start of every document, and
// the pieces evaluated later. The page stays generic (it posts through IPlugSendMsg, as it would in
// any web view); the part every platform's web view injects is the framework's
// (plugin/framework/PageScript.h: IPlugSendMsg, the painted frame, the keyboard); what only this
// helper needs is here:
//   - devicePixelRatio is the content scale: the helper shows the page at its content scale with
//     the web view's zoom (X11's toolkits scale by whole numbers only; the helper keeps theirs at 1),
//     and WebKitGTK leaves the zoom out of the ratio it gives a page.
//
// Threads: the GTK main thread.

#include <charconv>
#include <string>

#include "plugin/framework/PageScript.h"

namespace zavro::helper {

// Defines the page's devicePixelRatio as `scale`.
inline std::string PixelRatioScript(double scale) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, scale).ptr;
  return "Object.defineProperty(window,'devicePixelRatio',{configurable:true,get:function(){return " +
         std::string(text, end) + ";}});";
}

// The script injected at the start of every document of the page, at content scale `scale`.
inline std::string UserScript(double scale) { return PixelRatioScript(scale) + framework::PageBridgeScript(); }

// Asks the page for its next painted frame (after a pre-started helper is shown).
inline constexpr char kNextPaint[] = R"JS(requestAnimationFrame(function () { requestAnimationFrame(function () {
  window.webkit.messageHandlers.zavroPainted.postMessage("painted"); }); });)JS";

}  // namespace zavro::helper
