#include "plugin/link/Proof.h"

#include <string>

#include <gtest/gtest.h>

#include "plugin/link/ProofLabels.h"

namespace zavro {
namespace {

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kServerNonce(64, 's');
const std::string kClientNonce(64, 'c');

TEST(Hex, FromHexCases) {
  struct Case {
    std::string text;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"", true, ""},
      {"0", false, ""},
      {"abc", false, ""},
      {"00ff7a", true, std::string("\x00\xff\x7a", 3)},
      {"00FF7A", true, std::string("\x00\xff\x7a", 3)},
      {"0g", false, ""},
      {"G0", false, ""},
      {"0 ", false, ""},
      {"-1", false, ""},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(FromHex(c.text, out), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << '"' << c.text << '"';
    }
  }
}

TEST(Hex, ToHexIsLowercaseAndRoundTrips) {
  EXPECT_EQ(ToHex(nullptr, 0), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string hex = ToHex(all.data(), all.size());
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
  EXPECT_EQ(hex.find_first_of("ABCDEF"), std::string::npos);
  std::string back;
  ASSERT_TRUE(FromHex(hex, back));
  EXPECT_EQ(back, all);
}

TEST(ConstantTimeEquals, Cases) {
  EXPECT_FALSE(ConstantTimeEquals("", ""));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEquals("abcdef", "abcdeF"));
  EXPECT_FALSE(ConstantTimeEquals(std::string(64, 'a'), std::string(63, 'a') + "b"));
  EXPECT_TRUE(ConstantTimeEquals(std::string(64, 'a'), std::string(64, 'a')));
}

TEST(Proofs, DependOnEveryInputAndDiffer) {
  const std::string base = ClientProof(kKey, kServerNonce, kClientNonce, "inst");
  const std::string otherNonce(64, 'x');
  EXPECT_NE(ClientProof(kKey, otherNonce, kClientNonce, "inst"), base);
  EXPECT_NE(ClientProof(kKey, kServerNonce, otherNonce, "inst"), base);
  EXPECT_NE(ClientProof(kKey, kServerNonce, kClientNonce, "inst2"), base);
  EXPECT_NE(ClientProof(kKey, kClientNonce, kServerNonce, "inst"), base);  // nonces swapped
  const std::string otherKey = "f" + kKey.substr(1);
  EXPECT_NE(ClientProof(otherKey, kServerNonce, kClientNonce, "inst"), base);
  // The server proof has no instance id, and is not the client proof under another name.
  EXPECT_NE(ServerProof(kKey, kServerNonce, kClientNonce), ClientProof(kKey, kServerNonce, kClientNonce, ""));
}

TEST(Proofs, UndecodableKeyNeverAuthenticates) {
  const std::string badKey(64, 'z');
  EXPECT_EQ(ClientProof(badKey, kServerNonce, kClientNonce, "inst"), "");
  EXPECT_EQ(ServerProof(badKey, kServerNonce, kClientNonce), "");
  EXPECT_FALSE(ConstantTimeEquals(ServerProof(badKey, kServerNonce, kClientNonce), ""));
}

TEST(Proofs, UppercaseProofDoesNotMatch) {
  std::string proof = ServerProof(kKey, kServerNonce, kClientNonce);
  std::string upper = proof;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, proof);
  EXPECT_FALSE(ConstantTimeEquals(proof, upper));
}

}  // namespace
}  // namespace zavro
