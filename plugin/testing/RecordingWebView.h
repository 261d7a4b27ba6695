#pragma once
// A web view for tests: records what the plug-in asks of the page and decodes the values that
// reached ZAVRO.receive.

#include <string>
#include <vector>

#include "common/Json.h"
#include "plugin/framework/WebView.h"

namespace zavro::testing {

class RecordingWebView : public framework::IWebView {
 public:
  void EvaluateJavaScript(const std::string& script) override { scripts.push_back(script); }
  void LoadFile(const std::string& path) override { loaded.push_back(path); }
  void EnableScroll(bool enable) override { scroll = enable; }

  // The values passed to ZAVRO.receive, in order.
  std::vector<Json> Received() const {
    static const std::string kPrefix = "window.ZAVRO && ZAVRO.receive(";
    std::vector<Json> out;
    for (const std::string& s : scripts) {
      if (s.rfind(kPrefix, 0) != 0 || s.back() != ')') continue;
      out.push_back(ParseJson(std::string_view(s).substr(kPrefix.size(), s.size() - kPrefix.size() - 1)));
    }
    return out;
  }
  // The values whose "t" is `type`.
  std::vector<Json> Received(const std::string& type) const {
    std::vector<Json> out;
    for (const Json& v : Received()) {
      if (StringField(v, "t") == type) out.push_back(v);
    }
    return out;
  }

  std::vector<std::string> scripts;
  std::vector<std::string> loaded;
  bool scroll = true;
};

}  // namespace zavro::testing
