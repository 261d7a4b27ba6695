#pragma once
// The web view an editor shows its page in. A host (or a test) that opens the editor supplies one;
// the framework only ever touches it on the plug-in's main thread.

#include <string>

namespace zavro::framework {

class IWebView {
 public:
  virtual ~IWebView() = default;
  // Runs a script in the page; no completion callback.
  virtual void EvaluateJavaScript(const std::string& script) = 0;
  // Starts loading a page from an absolute file path. The view reports the end of loading through
  // Instance::PageLoaded.
  virtual void LoadFile(const std::string& path) = 0;
  virtual void EnableScroll(bool enable) = 0;
};

}  // namespace zavro::framework
