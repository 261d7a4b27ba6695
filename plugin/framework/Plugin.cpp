#include "plugin/framework/Plugin.h"

#include <mutex>

namespace zavro::framework {

Plugin::Plugin(const Config& config, const InstanceInfo& info) : config_(config), info_(info) {}

Plugin::~Plugin() = default;

void Plugin::EvaluateJavaScript(const std::string& script) {
  if (!webView_ || pageLoading_) return;
  webView_->EvaluateJavaScript(script);
}

void Plugin::LoadFile(const std::string& fileName, const std::string& bundleID) {
  (void)bundleID;  // on macOS the bundle is found by its identifier; here the module knows its folder
  if (!webView_) return;
  // Only plain names inside the bundle's own web folder.
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "..") return;
  pageLoading_ = true;
  webView_->LoadFile(info_.bundlePath + "/Contents/Resources/web/" + fileName);
}

void Plugin::EnableScroll(bool enable) {
  if (webView_) webView_->EnableScroll(enable);
}

std::unique_ptr<Plugin> MakePlug(const InstanceInfo& info) {
  static std::mutex constructionMutex;
  std::lock_guard<std::mutex> lock(constructionMutex);
  return CreatePlugin(info);
}

}  // namespace zavro::framework
