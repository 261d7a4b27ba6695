#include "common/Json.h"

namespace zavro {
namespace {

// True when arrays and objects nest deeper than `limit` in `text`. Brackets inside strings do not
// count; for text that is not JSON the answer does not matter, since the parser refuses it anyway.
bool NestedDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Json ParseJson(std::string_view text) {
  if (NestedDeeperThan(text, kMaxJsonDepth)) return Json(Json::value_t::discarded);
  return Json::parse(text.begin(), text.end(), /*cb=*/nullptr, /*allow_exceptions=*/false,
                     /*ignore_comments=*/false);
}

std::string DumpJson(const Json& value, bool ascii) {
  return value.dump(-1, ' ', ascii, Json::error_handler_t::replace);
}

static const Json* Field(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

std::string StringField(const Json& o, const char* key, std::string fallback) {
  const Json* f = Field(o, key);
  return f && f->is_string() ? f->get_ref<const std::string&>() : fallback;
}

bool BoolField(const Json& o, const char* key, bool fallback) {
  const Json* f = Field(o, key);
  return f && f->is_boolean() ? f->get<bool>() : fallback;
}

Json AnyField(const Json& o, const char* key) {
  const Json* f = Field(o, key);
  return f ? *f : Json();
}

bool HasString(const Json& o, const char* key) {
  const Json* f = Field(o, key);
  return f && f->is_string();
}

bool HasNumber(const Json& o, const char* key) {
  const Json* f = Field(o, key);
  return f && f->is_number();
}

bool HasObject(const Json& o, const char* key) {
  const Json* f = Field(o, key);
  return f && f->is_object();
}

}  // namespace zavro
