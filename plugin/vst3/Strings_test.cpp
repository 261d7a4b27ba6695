#include "plugin/vst3/Strings.h"

#include <gtest/gtest.h>

#include <iterator>

namespace zavro::vst3 {
namespace {

TEST(StringsTest, Utf8RoundTripsThroughUtf16) {
  const char* texts[] = {"", "Ardour", "Bitwig Studio", "Caf\xC3\xA9 \xE2\x82\xAC", "\xF0\x9F\x8E\xB5 beat"};
  for (const char* text : texts) {
    char16_t buf[128];
    Utf8ToUtf16(buf, std::size(buf), text);
    EXPECT_EQ(Utf16ToUtf8(buf, std::size(buf)), text);
  }
}

TEST(StringsTest, CharactersAboveTheBmpBecomeSurrogatePairs) {
  char16_t buf[8];
  Utf8ToUtf16(buf, std::size(buf), "\xF0\x9F\x8E\xB5");  // U+1F3B5
  EXPECT_EQ(buf[0], 0xD83C);
  EXPECT_EQ(buf[1], 0xDFB5);
  EXPECT_EQ(buf[2], 0);
}

TEST(StringsTest, CuttingKeepsTheTerminatorAndWholeCharacters) {
  char16_t buf[3];
  Utf8ToUtf16(buf, std::size(buf), "a\xF0\x9F\x8E\xB5");  // the pair does not fit after "a"
  EXPECT_EQ(buf[0], u'a');
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 0);

  char field[4];
  CopyToField(field, sizeof field, "ZAVRO");
  EXPECT_STREQ(field, "ZAV");
}

TEST(StringsTest, InvalidInputBecomesReplacementCharacters) {
  const struct {
    const char* utf8;
    const char* expected;
  } cases[] = {
      {"\xFF", "\xEF\xBF\xBD"},                 // not a lead byte
      {"a\xC3", "a\xEF\xBF\xBD"},               // cut off
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // encoded surrogate
  };
  for (const auto& c : cases) {
    char16_t buf[16];
    Utf8ToUtf16(buf, std::size(buf), c.utf8);
    EXPECT_EQ(Utf16ToUtf8(buf, std::size(buf)), c.expected) << c.utf8;
  }
  const char16_t lone[] = {0xD800, u'x', 0xDC00, 0};
  EXPECT_EQ(Utf16ToUtf8(lone, std::size(lone)), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(StringsTest, UnterminatedUtf16StopsAtTheCapacity) {
  const char16_t full[] = {u'a', u'b', u'c'};
  EXPECT_EQ(Utf16ToUtf8(full, 2), "ab");
}

}  // namespace
}  // namespace zavro::vst3
