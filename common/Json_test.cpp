#include "common/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace zavro {
namespace {

std::string Nested(int depth, char open, char close, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += inner;
  return text + std::string(static_cast<size_t>(depth), close);
}

std::string Repeated(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

TEST(ParseJson, RefusesTextNestedDeeperThanTheLimit) {
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"arrays at the limit", Nested(kMaxJsonDepth, '[', ']'), true},
      {"arrays past the limit", Nested(kMaxJsonDepth + 1, '[', ']'), false},
      {"objects at the limit", Nested(kMaxJsonDepth, '{', '}'), true},
      {"objects past the limit", Nested(kMaxJsonDepth + 1, '{', '}'), false},
      {"mixed past the limit", Nested(kMaxJsonDepth / 2, '[', ']', Nested(kMaxJsonDepth / 2 + 1, '{', '}')), false},
      {"far past the limit", Nested(200000, '[', ']'), false},
      {"many shallow values", "[" + Repeated("[[]],", 50000) + "[]]", true},
      {"brackets inside a string", "[\"" + std::string(1000, '[') + "\"]", true},
      {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
      {"an escaped backslash closes it", Nested(kMaxJsonDepth, '[', ']', "\"\\\\\""), true},
  };
  for (const auto& c : cases) {
    const Json j = ParseJson(c.text);
    EXPECT_EQ(!j.is_discarded(), c.valid) << c.name;
  }
}

TEST(ParseJson, StrictJsonOnly) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {R"({"a":1})", true}, {R"({"a":1,})", false}, {R"([1,2,])", false}, {"{\"a\":1} // note", false},
      {"/* note */ {}", false}, {"", false}, {"nul", false}, {R"("text")", true},
  };
  for (const auto& c : cases) EXPECT_EQ(!ParseJson(c.text).is_discarded(), c.valid) << c.text;
}

}  // namespace
}  // namespace zavro
