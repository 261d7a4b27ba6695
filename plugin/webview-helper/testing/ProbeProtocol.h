#pragma once
// The page probe's lines, for tests only: the test build of the editor helper connects to the Unix
// socket named by ZAVRO_EDITOR_PROBE once its page is shown, and our headless host, listening
// there (tools/headless-host/PageProbe.h), reads and drives the page through it. The shipped
// helper has no probe. Both sides include this file. One compact JSON object per line:
//
// Host -> helper                          Helper -> host
//   {"id":N,"js":SCRIPT}  evaluate          {"id":N,"value":TEXT|null[,"error":TEXT]}  its result
//                                           {"event":"loaded"}   the page finished loading
//                                           {"event":"painted"}  a frame of it was drawn
//                                           {"event":"page","text":T}  the page posted T
//                                           {"event":"eval","js":S}  the plug-in sent script S
// The events are those the helper reports to the plug-in, and the scripts as they arrived from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Json.h"

namespace zavro::helper {

inline constexpr char kProbeVariable[] = "ZAVRO_EDITOR_PROBE";

// ---- Host -> helper ---------------------------------------------------------------------------

inline std::string ProbeEvalLine(int64_t id, std::string_view script) {
  return DumpJson(Json{{"id", id}, {"js", script}}, /*ascii=*/true) + "\n";
}

struct ProbeRequest {
  bool valid = false;
  int64_t id = 0;
  std::string script;
};

inline ProbeRequest DecodeProbeRequest(std::string_view text) {
  const Json line = ParseJson(text);
  const Json id = AnyField(line, "id");
  if (!HasString(line, "js") || !id.is_number_integer()) return {};
  return {true, id.get<int64_t>(), StringField(line, "js")};
}

// ---- Helper -> host ---------------------------------------------------------------------------

// `value` absent: the script's value was null or undefined, or it failed with `error`.
inline std::string ProbeResultLine(int64_t id, const std::optional<std::string>& value, std::string_view error) {
  Json line{{"id", id}, {"value", value ? Json(*value) : Json()}};
  if (!error.empty()) line["error"] = error;
  return DumpJson(line, /*ascii=*/true) + "\n";
}

// {"event":EVENT} or, with a key, {"event":EVENT,KEY:TEXT}.
inline std::string ProbeEventLine(const char* event, const char* key = nullptr, std::string_view text = {}) {
  Json line{{"event", event}};
  if (key) line[key] = text;
  return DumpJson(line, /*ascii=*/true) + "\n";
}

struct ProbeMessage {
  enum class Kind { Result, Loaded, Painted, Page, Eval, Unknown };
  Kind kind = Kind::Unknown;
  int64_t id = 0;    // Result
  std::string text;  // Result: the value ("" for null); Page: the text; Eval: the script
};

inline ProbeMessage DecodeProbeMessage(std::string_view text) {
  using K = ProbeMessage::Kind;
  const Json line = ParseJson(text);
  const Json id = AnyField(line, "id");
  if (id.is_number_integer()) return {K::Result, id.get<int64_t>(), StringField(line, "value")};
  const std::string event = StringField(line, "event");
  if (event == "loaded") return {K::Loaded, 0, {}};
  if (event == "painted") return {K::Painted, 0, {}};
  if (event == "page") return {K::Page, 0, StringField(line, "text")};
  if (event == "eval") return {K::Eval, 0, StringField(line, "js")};
  return {};
}

}  // namespace zavro::helper
