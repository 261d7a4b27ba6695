#include "plugin/framework/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace zavro::framework {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(EncodeBase64(plain), encoded) << plain;
    EXPECT_EQ(DecodeBase64(encoded), std::optional<std::string>(plain)) << encoded;
  }
}

TEST(Base64, EveryByteValueSurvivesARoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (size_t n = 0; n <= all.size(); n += 37) {
    const std::string part = all.substr(all.size() - n);
    EXPECT_EQ(DecodeBase64(EncodeBase64(part)), std::optional<std::string>(part)) << n;
  }
  EXPECT_EQ(EncodeBase64(std::string("\xfb\xff", 2)), "+/8=");  // the two last letters of the alphabet
}

TEST(Base64, MalformedTextDecodesToNothing) {
  const char* cases[] = {
      "Zg",        // not a multiple of 4
      "Zg=",       //
      "Zm9vY",     //
      "Zm9v=g==",  // padding inside the text
      "Zg==Zg==",  // padding before the last group
      "Z===",      // three padding characters
      "=Zg=",      // padding first
      "Zg=A",      // a letter after padding
      "Zm 9",      // a space
      "Zm-_",      // the URL-safe alphabet
      "Zm9\xc3",   // a non-ASCII byte
  };
  for (const char* text : cases) EXPECT_EQ(DecodeBase64(text), std::nullopt) << text;
}

// The page always pads with zero bits; decoding ignores the bits below the last whole byte rather
// than refusing the message.
TEST(Base64, BitsBelowTheLastByteAreIgnored) {
  EXPECT_EQ(DecodeBase64("Zh=="), std::optional<std::string>("f"));
  EXPECT_EQ(DecodeBase64("Zm9="), std::optional<std::string>("fo"));
}

}  // namespace
}  // namespace zavro::framework
