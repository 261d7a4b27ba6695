#include "common/Json.h"

namespace zavro {

Json ParseJson(std::string_view text) {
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
