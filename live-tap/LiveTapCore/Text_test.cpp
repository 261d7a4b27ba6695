#include "live-tap/LiveTapCore/Text.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

TEST(Text, TrimsSpacesButKeepsLineBreaks) {
  EXPECT_EQ(trimSpaces("  a b\t"), "a b");
  EXPECT_EQ(trimSpaces("\xC2\xA0" "com.app" "\xE3\x80\x80"), "com.app");  // no-break, ideographic
  EXPECT_EQ(trimSpaces("\ncom.app\n"), "\ncom.app\n");
  EXPECT_EQ(trimSpaces("   "), "");
  EXPECT_EQ(trimSpaces(""), "");
}

TEST(Text, TrimsSpacesAndLineBreaks) {
  EXPECT_EQ(trimSpacesAndLineBreaks(" pause\r"), "pause");
  EXPECT_EQ(trimSpacesAndLineBreaks("\t\v\f pause \xE2\x80\xA8"), "pause");  // line separator
  EXPECT_EQ(trimSpacesAndLineBreaks("\xC2\x85stop\xE2\x80\x89"), "stop");    // NEL, thin space
  EXPECT_EQ(trimSpacesAndLineBreaks("a\r\nb"), "a\r\nb");
}

TEST(Text, StopsAtBytesThatAreNotWellFormed) {
  EXPECT_EQ(trimSpacesAndLineBreaks("\xA0 x \xC2"), "\xA0 x \xC2");
  EXPECT_EQ(trimSpacesAndLineBreaks("\xE0\x80\xA0x"), "\xE0\x80\xA0x");  // overlong space
  // A lone continuation byte before a trailing space: the space goes, the byte stays.
  EXPECT_EQ(trimSpacesAndLineBreaks("x\x80 "), "x\x80");
}

}  // namespace
}  // namespace zavro::livetap
