// Event lines built from arbitrary keys, text and numbers are always one JSON object on one line
// that reads back with its "event", or the hand-built fallback.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "live-tap/LiveTapCore/EventLine.h"
#include "common/Json.h"

using namespace zavro::livetap;

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;

  bool empty() const { return size == 0; }
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(byte() % 24, size);
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return s;
  }
  template <class T>
  T number() {
    T value{};
    std::uint8_t bytes[sizeof(T)] = {};
    for (auto& b : bytes) b = byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::string event = "e_" + std::to_string(in.byte());
  EventFields fields;
  while (!in.empty()) {
    std::string key = in.text();
    switch (in.byte() % 5) {
      case 0: fields.insert_or_assign(key, (in.byte() & 1) != 0); break;
      case 1: fields.insert_or_assign(key, in.number<std::int64_t>()); break;
      case 2: fields.insert_or_assign(key, in.number<double>()); break;
      case 3: fields.insert_or_assign(key, in.text()); break;
      default: fields.insert_or_assign(key, std::vector<std::int64_t>{in.number<std::int64_t>()}); break;
    }
  }
  const std::string line = eventLine(event, fields);
  if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) __builtin_trap();
  const zavro::Json parsed = zavro::ParseJson(std::string_view(line).substr(0, line.size() - 1));
  if (!parsed.is_object() || zavro::StringField(parsed, "event") != event) __builtin_trap();
  return 0;
}
