#include "live-tap/LiveTapCore/EventLine.h"

#include <cmath>

#include "common/Json.h"

namespace zavro::livetap {
namespace {

// False when JSON has no way to write the value.
bool toJson(const EventValue& value, Json& out) {
  return std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, double>) {
          if (!std::isfinite(v)) return false;
        }
        out = v;
        return true;
      },
      value.storage());
}

std::string fallbackLine(std::string_view event) {
  std::string line = "{\"event\":\"";
  line += event;
  line += "\"}\n";
  return line;
}

}  // namespace

std::string eventLine(std::string_view event, const EventFields& fields) {
  Json object = Json::object();
  for (const auto& [key, value] : fields) {
    if (key == "event") continue;  // replaced by the name below
    if (!toJson(value, object[key])) return fallbackLine(event);
  }
  object["event"] = std::string(event);
  std::string line = escapeSolidus(DumpJson(object));
  line += '\n';
  return line;
}

std::string escapeSolidus(std::string_view compactJson) {
  // Compact JSON has a solidus only inside strings, where \/ is its escape.
  std::string text;
  text.reserve(compactJson.size() + 8);
  for (const char c : compactJson) {
    if (c == '/') text += '\\';
    text += c;
  }
  return text;
}

}  // namespace zavro::livetap
