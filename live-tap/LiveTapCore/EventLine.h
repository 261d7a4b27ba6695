#pragma once
// Event lines: how every part of zavro-live-tap reports to the desktop app.
//
// Format of one line (the app parses each line on its own):
//   - one JSON object: the caller's fields plus "event" with the event name; "event" is set last
//     and replaces a field of that name;
//   - compact (no spaces or line breaks between tokens), keys in ascending byte order
//     (for example a "level" line begins with "callbacks" and ends with "tapFrames");
//   - strings are UTF-8 with non-ASCII characters written as themselves; the solidus is written
//     as \/; control characters are escaped, so a line never holds a raw line feed;
//     ill-formed UTF-8 in a string is replaced by U+FFFD;
//   - Bools as true/false, integers as JSON integers, doubles as the shortest text that reads back
//     to the same double;
//   - exactly one line feed (0x0A) at the end.
// A field that JSON cannot carry (a double that is not finite) makes the object unserialisable;
// the line is then built by hand as {"event":"<name>"} plus the line feed, the name unescaped
// (event names are fixed snake-case words of this program) and no other field.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zavro::livetap {

// One field value: Bool, integer, double, string, or array of integers.
class EventValue {
 public:
  using Storage = std::variant<bool, std::int64_t, double, std::string, std::vector<std::int64_t>>;

  EventValue(bool b) : value_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  EventValue(T n) : value_(toInt64(n)) {}
  EventValue(double d) : value_(d) {}
  // Widened exactly, so the line shows the float's exact value.
  EventValue(float f) : value_(static_cast<double>(f)) {}
  EventValue(std::string s) : value_(std::move(s)) {}
  EventValue(std::string_view s) : value_(std::string(s)) {}
  EventValue(const char* s) : value_(std::string(s)) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  EventValue(const std::vector<T>& list) : value_(std::vector<std::int64_t>()) {
    auto& out = std::get<std::vector<std::int64_t>>(value_);
    out.reserve(list.size());
    for (const T n : list) out.push_back(toInt64(n));
  }

  const Storage& storage() const { return value_; }
  friend bool operator==(const EventValue&, const EventValue&) = default;

 private:
  // Unsigned values past the signed 64-bit range (none that this program reports) saturate.
  template <std::integral T>
  static std::int64_t toInt64(T n) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (n > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
        return std::numeric_limits<std::int64_t>::max();
      }
    }
    return static_cast<std::int64_t>(n);
  }

  Storage value_;
};

using EventFields = std::map<std::string, EventValue, std::less<>>;

// The text of one event line, ending in its line feed.
std::string eventLine(std::string_view event, const EventFields& fields = {});

// Compact JSON text written the way event lines are: every solidus as \/.
std::string escapeSolidus(std::string_view compactJson);

}  // namespace zavro::livetap
