#include "common/RandomHex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zavro {
namespace {

// Every identifier is 64 lowercase hexadecimal digits, and a few hundred of them never repeat
// (a generator that returned a fixed or a short-lived value would).
TEST(RandomHex32, GivesDistinctLowercaseHexIdentifiers) {
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 300; ++i) {
    const std::string id = RandomHex32();
    ASSERT_EQ(id.size(), 64u);
    for (char c : id) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
      digits.insert(c);
    }
    EXPECT_TRUE(seen.insert(id).second) << "repeated: " << id;
  }
  EXPECT_EQ(digits.size(), 16u) << "some digit never came up in 19200";
}

}  // namespace
}  // namespace zavro
