#include "plugin/link/Sha256.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/link/Proof.h"

namespace zavro {
namespace {

std::string Hex(const Digest& d) { return ToHex(d.data(), d.size()); }

std::string HashHex(const std::string& m) {
  Sha256 s;
  s.Update(m.data(), m.size());
  return Hex(s.Final());
}

TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(HashHex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HashHex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HashHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(HashHex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Feeding in pieces must not change the digest, whatever the piece boundaries (padding crosses a
// block at 56 bytes).
TEST(Sha256, PiecewiseEqualsWhole) {
  std::mt19937 rng(7);
  for (size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::string m(len, '\0');
    for (auto& c : m) c = static_cast<char>(rng());
    Sha256 pieces;
    for (size_t off = 0; off < len;) {
      const size_t n = std::min<size_t>(len - off, rng() % 70);
      pieces.Update(m.data() + off, n);
      off += n;
    }
    EXPECT_EQ(Hex(pieces.Final()), HashHex(m)) << "length " << len;
  }
}

struct Rfc4231Case {
  std::string key;
  std::string data;
  std::string mac;  // a prefix of the full result when the RFC truncates
};

TEST(HmacSha256, Rfc4231Vectors) {
  std::string key4;
  for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
  const Rfc4231Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string got = Hex(HmacSha256(c.key.data(), c.key.size(), c.data));
    EXPECT_EQ(got.substr(0, c.mac.size()), c.mac) << "RFC 4231 test case " << i + 1;
  }
}

}  // namespace
}  // namespace zavro
