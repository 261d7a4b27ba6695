#include "live-tap/platform/SystemDescription.h"

#include "common/Json.h"

namespace zavro::livetap {

bool parseVersionText(std::string_view text, OsVersion& out) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (count == 3 || part.empty() || part.size() > 6) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    parts[count++] = value;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  out = {parts[0], parts[1], parts[2]};
  return true;
}

bool parseSystemDescription(std::string_view text, SystemDescription& out, std::string& reason) {
  const Json root = ParseJson(text);
  if (!root.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  SystemDescription d;
  if (!HasString(root, "macos") || !parseVersionText(StringField(root, "macos"), d.macos)) {
    reason = "\"macos\" must be a version such as \"14.2.1\"";
    return false;
  }
  if (root.contains("inputMonitoring")) {
    const std::string access = StringField(root, "inputMonitoring");
    if (access == "granted") {
      d.inputMonitoring = SystemDescription::Access::granted;
    } else if (access == "denied") {
      d.inputMonitoring = SystemDescription::Access::denied;
    } else if (access == "undetermined") {
      d.inputMonitoring = SystemDescription::Access::undetermined;
    } else {
      reason = "\"inputMonitoring\" must be \"granted\", \"denied\" or \"undetermined\"";
      return false;
    }
  }
  if (root.contains("inputMonitoringPrompt")) {
    const std::string answer = StringField(root, "inputMonitoringPrompt");
    if (answer != "allow" && answer != "deny") {
      reason = "\"inputMonitoringPrompt\" must be \"allow\" or \"deny\"";
      return false;
    }
    d.allowOnPrompt = answer == "allow";
  }
  out = d;
  return true;
}

}  // namespace zavro::livetap
