#pragma once
// The page probe inside the test build of the editor helper (ProbeProtocol.h): once the page is
// shown, connects to the socket ZAVRO_EDITOR_PROBE names (no variable, or nobody listening: no
// probe), evaluates the scripts that arrive there and reports the page's events.
//
// Threads: the GTK main thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/webview-helper/EditorHelper.h"

namespace zavro::helper {

class ProbeWatcher final : public PageWatcher {
 public:
  void Shown(WebKitWebView* view) override;
  void Received(const framework::linux_editor::HelperCommand& command) override;
  void Sent(std::string_view line) override;

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
  static void OnResult(GObject* source, GAsyncResult* result, gpointer request);
  void Write(const std::string& line);

  int fd_ = -1;
  WebKitWebView* view_ = nullptr;
  framework::linux_editor::LineBuffer in_;
};

}  // namespace zavro::helper
