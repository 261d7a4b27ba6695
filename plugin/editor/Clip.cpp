#include "plugin/editor/Clip.h"

namespace zavro {

std::string Clip(const Json& value, size_t limit) {
  if (!value.is_string()) return {};
  const std::string& s = value.get_ref<const std::string&>();
  if (s.size() <= limit) return s;
  size_t cut = limit;
  // Continuation bytes look like 10xxxxxx; the byte at `cut` must not be one.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

}  // namespace zavro
