#include "live-tap/LiveTapCore/EventLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "common/Json.h"

namespace zavro::livetap {
namespace {

TEST(EventLine, IsCompactSortedAndEndsInOneLineFeed) {
  EXPECT_EQ(eventLine("check", {{"supported", true}, {"macos", "14.2.0"}}),
            "{\"event\":\"check\",\"macos\":\"14.2.0\",\"supported\":true}\n");
  EXPECT_EQ(eventLine("stopped"), "{\"event\":\"stopped\"}\n");
}

TEST(EventLine, LevelLineBeginsWithCallbacksAndEndsWithTapFrames) {
  const std::string line = eventLine(
      "level", {{"peak", 0.5f}, {"dropped", 0}, {"paused", false}, {"sourcePlaying", true},
                {"processes", 2}, {"callbacks", 100}, {"inputBuffers", 3}, {"tapFrames", 48000},
                {"deviceInputStreams", 1}});
  EXPECT_EQ(line,
            "{\"callbacks\":100,\"deviceInputStreams\":1,\"dropped\":0,\"event\":\"level\","
            "\"inputBuffers\":3,\"paused\":false,\"peak\":0.5,\"processes\":2,"
            "\"sourcePlaying\":true,\"tapFrames\":48000}\n");
}

TEST(EventLine, EventIsSetLastAndReplacesACallersField) {
  EXPECT_EQ(eventLine("paused", {{"event", "mine"}, {"a", 1}}),
            "{\"a\":1,\"event\":\"paused\"}\n");
  // Even a field that could not be written does not matter once replaced.
  EXPECT_EQ(eventLine("paused", {{"event", std::nan("")}}), "{\"event\":\"paused\"}\n");
}

TEST(EventLine, WritesTextAsTheAppExpects) {
  struct Case {
    std::string value;
    std::string written;
  } const cases[] = {
      {"a/b", "a\\/b"},                                   // solidus escaped
      {"isn’t → ok", "isn’t → ok"},                       // non-ASCII raw
      {"line\nbreak\r\t", "line\\nbreak\\r\\t"},          // no raw line feed
      {"quote\" back\\", "quote\\\" back\\\\"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"bad \xFF utf8", "bad \xEF\xBF\xBD utf8"},        // ill-formed UTF-8 replaced by U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eventLine("e", {{"m", c.value}}), "{\"event\":\"e\",\"m\":\"" + c.written + "\"}\n");
  }
}

TEST(EventLine, WritesNumbersThatReadBackExactly) {
  EXPECT_EQ(eventLine("e", {{"n", -7}, {"big", std::numeric_limits<std::int64_t>::min()}}),
            "{\"big\":-9223372036854775808,\"event\":\"e\",\"n\":-7}\n");
  EXPECT_EQ(eventLine("e", {{"r", 48000.0}}), "{\"event\":\"e\",\"r\":48000.0}\n");
  // A float peak is widened first, so the line shows the float's exact value.
  EXPECT_EQ(eventLine("e", {{"p", 0.1f}}), "{\"event\":\"e\",\"p\":0.10000000149011612}\n");
  EXPECT_EQ(eventLine("e", {{"pids", std::vector<std::int32_t>{12, 3}}}),
            "{\"event\":\"e\",\"pids\":[12,3]}\n");
  EXPECT_EQ(eventLine("e", {{"u", std::numeric_limits<std::uint64_t>::max()}}),
            "{\"event\":\"e\",\"u\":9223372036854775807}\n");
}

TEST(EventLine, FallsBackToTheEventAloneWhenAFieldCannotBeWritten) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(eventLine("level", {{"peak", bad}, {"callbacks", 3}}), "{\"event\":\"level\"}\n");
  }
}

// --- Generated field maps, read back by two independent JSON parsers ---------------------------

class FieldMaker {
 public:
  explicit FieldMaker(unsigned seed) : rng_(seed) {}

  EventFields fields() {
    EventFields f;
    const int count = pick(0, 8);
    for (int i = 0; i < count; ++i) f.insert_or_assign(key(), value());
    return f;
  }

  std::string eventName() {
    std::string name;
    const int length = pick(1, 12);
    for (int i = 0; i < length; ++i) name += "abcdefghijklmnopqrstuvwxyz_"[pick(0, 26)];
    return name;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string key() {
    if (pick(0, 9) == 0) return "event";
    std::string k;
    const int length = pick(0, 10);
    for (int i = 0; i < length; ++i) k += static_cast<char>(pick(0x20, 0x7E));
    return k;
  }

  EventValue value() {
    switch (pick(0, 4)) {
      case 0: return pick(0, 1) == 1;
      case 1: return integer();
      case 2: return real();
      case 3: return text();
      default: {
        std::vector<std::int64_t> list(static_cast<std::size_t>(pick(0, 5)));
        for (auto& n : list) n = integer();
        return list;
      }
    }
  }

  std::int64_t integer() {
    static constexpr std::int64_t kEdges[] = {0, -1, 1, std::numeric_limits<std::int64_t>::min(),
                                              std::numeric_limits<std::int64_t>::max()};
    if (pick(0, 4) == 0) return kEdges[pick(0, 4)];
    return static_cast<std::int64_t>(rng_());
  }

  double real() {
    static constexpr double kEdges[] = {0.0, -0.0, 0.1, 48000.0, 1e-7, 1e21, 5e-324,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::min()};
    switch (pick(0, 3)) {
      case 0: return kEdges[pick(0, 8)];
      case 1: return static_cast<double>(std::uniform_real_distribution<float>(-1, 1)(rng_));
      default: {
        double d;
        do {
          d = std::bit_cast<double>(static_cast<std::uint64_t>(rng_()));
        } while (!std::isfinite(d));
        return d;
      }
    }
  }

  // Well-formed UTF-8 mixing the characters that need care: quotes, backslash, solidus, control
  // characters, DEL, and two-, three- and four-byte sequences including U+2028.
  std::string text() {
    std::string s;
    const int length = pick(0, 12);
    for (int i = 0; i < length; ++i) {
      char32_t c = 0;
      switch (pick(0, 5)) {
        case 0: c = U"\"\\/\x7F\u2028\u2029"[pick(0, 5)]; break;
        case 1: c = static_cast<char32_t>(pick(0, 0x1F)); break;
        case 2: c = static_cast<char32_t>(pick(0x20, 0x7E)); break;
        case 3: c = static_cast<char32_t>(pick(0x80, 0x7FF)); break;
        case 4:
          do c = static_cast<char32_t>(pick(0x800, 0xFFFF)); while (c >= 0xD800 && c <= 0xDFFF);
          break;
        default: c = static_cast<char32_t>(pick(0x10000, 0x10FFFF)); break;
      }
      appendUtf8(s, c);
    }
    return s;
  }

  static void appendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::mt19937_64 rng_;
};

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// What the checker script should report for a line built from these fields.
std::string expectedDescription(const std::string& event, const EventFields& fields) {
  EventFields all = fields;
  all.insert_or_assign("event", event);
  std::ostringstream out;
  out << "ok";
  for (const auto& [key, value] : all) {
    out << ' ' << hex(key) << '=';
    std::visit(
        [&out](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>) {
            out << "b:" << (v ? "true" : "false");
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            out << "i:" << v;
          } else if constexpr (std::is_same_v<V, double>) {
            char bits[17];
            std::snprintf(bits, sizeof bits, "%016llx",
                          static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
            out << "f:" << bits;
          } else if constexpr (std::is_same_v<V, std::string>) {
            out << "s:" << hex(v);
          } else {
            out << "l:";
            for (std::size_t i = 0; i < v.size(); ++i) out << (i ? "," : "") << v[i];
          }
        },
        value.storage());
  }
  return out.str();
}

// The same fields as nlohmann's parser reads them back, or an empty map on any mismatch of kind.
bool readsBackWithNlohmann(const std::string& line, const std::string& event,
                           const EventFields& fields) {
  const Json parsed = ParseJson(std::string_view(line).substr(0, line.size() - 1));
  if (!parsed.is_object() || StringField(parsed, "event") != event) return false;
  EventFields all = fields;
  all.insert_or_assign("event", event);
  if (parsed.size() != all.size()) return false;
  for (const auto& [key, value] : all) {
    const Json field = AnyField(parsed, key.c_str());
    const bool same = std::visit(
        [&field](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, bool>) {
            return field.is_boolean() && field.get<bool>() == v;
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return field.is_number_integer() && field.get<std::int64_t>() == v;
          } else if constexpr (std::is_same_v<V, double>) {
            return field.is_number_float() &&
                   std::bit_cast<std::uint64_t>(field.get<double>()) ==
                       std::bit_cast<std::uint64_t>(v);
          } else if constexpr (std::is_same_v<V, std::string>) {
            return field.is_string() && field.get<std::string>() == v;
          } else {
            if (!field.is_array() || field.size() != v.size()) return false;
            for (std::size_t i = 0; i < v.size(); ++i) {
              if (!field[i].is_number_integer() || field[i].get<std::int64_t>() != v[i]) return false;
            }
            return true;
          }
        },
        value.storage());
    if (!same) return false;
  }
  return true;
}

TEST(EventLine, GeneratedFieldMapsReadBackExactlyInTwoParsers) {
  constexpr int kLines = 3000;
  FieldMaker maker(20261216);
  std::vector<std::string> expected;
  std::string all;
  for (int i = 0; i < kLines; ++i) {
    const std::string event = maker.eventName();
    const EventFields fields = maker.fields();
    const std::string line = eventLine(event, fields);
    ASSERT_TRUE(readsBackWithNlohmann(line, event, fields)) << line;
    expected.push_back(expectedDescription(event, fields));
    all += line;
  }

  char dir[] = "/tmp/eventline.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/lines";
  const std::string out = std::string(dir) + "/described";
  std::ofstream(in, std::ios::binary) << all;
  const std::string command = std::string(LIVETAP_PYTHON) + " " + LIVETAP_EVENTLINE_CHECKER + " " +
                              in + " " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream described(out, std::ios::binary);
  std::string got;
  int mismatches = 0;
  for (int i = 0; i < kLines; ++i) {
    ASSERT_TRUE(std::getline(described, got)) << "line " << i;
    if (got != expected[static_cast<std::size_t>(i)] && ++mismatches <= 5) {
      ADD_FAILURE() << "line " << i << "\n got:      " << got
                    << "\n expected: " << expected[static_cast<std::size_t>(i)];
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace zavro::livetap
