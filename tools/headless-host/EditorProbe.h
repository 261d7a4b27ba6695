#pragma once
// A stand-in web view for the plug-in's editor, attached through the test bundle's test hooks where
// no display is needed (RealEditor.h opens the real view). It records what the plug-in asks of
// its page, which is how the host observes what the plug-in knows (its state object names the
// host it recognised).
//
// Threads: the plug-in calls it on its logical main thread (the host's main thread or the
// plug-in's idle timer), so the records are guarded by a mutex; read them through the copies.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/framework/WebView.h"
#include "plugin/vst3/testing/TestHooks.h"

namespace zavro::host {

class EditorProbe final : public framework::IWebView {
 public:
  void EvaluateJavaScript(const std::string& script) override;
  void LoadFile(const std::string& path) override;
  void EnableScroll(bool enable) override;

  std::vector<std::string> Scripts() const;
  std::vector<std::string> LoadedFiles() const;
  // The last value of type `type` (its "t") that the plug-in sent its page, as compact JSON text;
  // empty when none was sent. Values reach the page as `...receive(<json>)`.
  std::string LastValue(const char* type) const;
  // The entry `key` of the last state object ("t":"state") the plug-in sent its page, as compact
  // JSON text; empty when none was sent.
  std::string LastStateEntry(const char* key) const;
  // LastStateEntry("host"), for example {"format":"VST3","name":"ardour"}.
  std::string LastHostEntry() const { return LastStateEntry("host"); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  std::vector<std::string> loaded_;
};

// The text the editor's page posts for the plug-in's message handler (msgTag 1) carrying
// `commandJson`, e.g. {"cmd":"song.set",...}: a "SAMFUI" envelope with the command in base64.
std::string PageMessage(std::string_view commandJson);

// Opens the "editor" with `probe` as its view and reports the page loaded, so the plug-in sends
// its state; then closes it again. False when the hooks are not available (the shipped bundle).
bool ProbeEditor(vst3::IZavroTestHooks* hooks, EditorProbe& probe);

}  // namespace zavro::host
