#pragma once
// zavro-editor-helper: shows the plug-in's editor page inside the host's window, out of the host's
// process. The plug-in starts it (plugin/framework/linux/HelperProcess.h) because GTK 3 and
// WebKitGTK must never be loaded into a host that runs a toolkit of its own.
//
//   zavro-editor-helper --fd N --window XID --width W --height H [--no-sandbox]
//
// fd N is the helper's end of a socketpair; both sides write one compact JSON object per line, as
// plugin/framework/linux/HelperProtocol.h defines for both. XID is the plug-in's child window that
// the GtkPlug embeds into; 0 starts the helper unembedded (a pre-started helper that loads its page
// and waits for an "embed" line). The helper stays generic: it forwards the page's posts as text
// and evaluates whatever script it is given.
//
// It quits on a "quit" line, at the end of its socket (the plug-in or the host went away), and when
// its window is destroyed with the host's. Nothing is written to the user's home: the web context
// is ephemeral, and what the toolkits keep on disk anyway (caches, settings, the sandbox's run-time
// files) goes into a private folder under /tmp that the helper removes when it quits.
//
// The shipped program (main.cpp) runs it as it is. A test build of the program (testing/) passes a
// PageWatcher that sees the page and every line, to read the page from outside.
//
// Threads: everything on the GTK main thread.

#include <string_view>

#include <webkit2/webkit2.h>

#include "plugin/framework/linux/HelperProtocol.h"

namespace zavro::helper {

class PageWatcher {
 public:
  virtual ~PageWatcher() = default;
  // The page's window is in the editor's (at start, or when a pre-started helper is embedded);
  // `view` lives until the helper exits.
  virtual void Shown(WebKitWebView* view) = 0;
  // Each line from the plug-in, decoded, before the helper acts on it.
  virtual void Received(const framework::linux_editor::HelperCommand& command) = 0;
  // Each line to the plug-in, as sent.
  virtual void Sent(std::string_view line) = 0;
};

// The whole program; returns its exit status (2: bad usage, 3: no display). `watcher` may be null.
int RunEditorHelper(int argc, char** argv, PageWatcher* watcher);

}  // namespace zavro::helper
