#include "tools/headless-host/EditorProbe.h"

#include <cstdint>

#include "common/Json.h"

namespace zavro::host {

void EditorProbe::EvaluateJavaScript(const std::string& script) {
  std::lock_guard lock(mutex_);
  scripts_.push_back(script);
}

void EditorProbe::LoadFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  loaded_.push_back(path);
}

void EditorProbe::EnableScroll(bool) {}

std::vector<std::string> EditorProbe::Scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::vector<std::string> EditorProbe::LoadedFiles() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

std::string EditorProbe::LastValue(const char* type) const {
  // Each script passes one value: the text between its first "(" and its last ")".
  std::string found;
  for (const std::string& s : Scripts()) {
    const size_t open = s.find('(');
    const size_t close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open) continue;
    const Json value = ParseJson(std::string_view(s).substr(open + 1, close - open - 1));
    if (StringField(value, "t") == type) found = DumpJson(value);
  }
  return found;
}

std::string EditorProbe::LastStateEntry(const char* key) const {
  const Json state = ParseJson(LastValue("state"));
  return state.is_object() && state.contains(key) ? DumpJson(state[key]) : std::string();
}

std::string PageMessage(std::string_view commandJson) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < commandJson.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(commandJson[i]) << 16;
    if (i + 1 < commandJson.size()) v |= static_cast<uint8_t>(commandJson[i + 1]) << 8;
    if (i + 2 < commandJson.size()) v |= static_cast<uint8_t>(commandJson[i + 2]);
    b64 += kAlphabet[(v >> 18) & 63];
    b64 += kAlphabet[(v >> 12) & 63];
    b64 += i + 1 < commandJson.size() ? kAlphabet[(v >> 6) & 63] : '=';
    b64 += i + 2 < commandJson.size() ? kAlphabet[v & 63] : '=';
  }
  return DumpJson(Json{{"msg", "SAMFUI"}, {"msgTag", 1}, {"ctrlTag", -1}, {"data", b64}});
}

bool ProbeEditor(vst3::IZavroTestHooks* hooks, EditorProbe& probe) {
  if (hooks == nullptr) return false;
  if (hooks->openEditor(&probe) != vst3::kResultOk) return false;
  const bool loaded = hooks->pageLoaded() == vst3::kResultOk;
  hooks->closeEditor();
  return loaded;
}

}  // namespace zavro::host
