// Our SHA-256, HMAC and proofs against an independent implementation (OpenSSL, in the tests
// only): random keys and messages, and the proofs' exact messages. Apart from the link's other
// tests, because the arm64 test build has no OpenSSL for its target; the known answers of the
// standards run there too.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "plugin/link/Proof.h"
#include "plugin/link/ProofLabels.h"
#include "plugin/link/Sha256.h"

namespace zavro {
namespace {

const std::string kAgreementKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kAgreementServerNonce(64, 's');
const std::string kAgreementClientNonce(64, 'c');

std::string DigestHex(const Digest& d) { return ToHex(d.data(), d.size()); }

// Against OpenSSL on random keys (empty, short, exactly one block, longer than a block) and
// messages of every size class.
TEST(HmacSha256, AgreesWithOpenSsl) {
  std::mt19937 rng(4231);
  const size_t keyLengths[] = {0, 1, 32, 63, 64, 65, 200};
  for (int round = 0; round < 500; ++round) {
    std::string key(keyLengths[round % std::size(keyLengths)], '\0');
    std::string msg(rng() % 300, '\0');
    for (auto& c : key) c = static_cast<char>(rng());
    for (auto& c : msg) c = static_cast<char>(rng());
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int expectedLen = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), expected, &expectedLen);
    ASSERT_EQ(expectedLen, 32u);
    EXPECT_EQ(DigestHex(HmacSha256(key.data(), key.size(), msg)), ToHex(expected, expectedLen))
        << "key " << key.size() << " bytes, message " << msg.size() << " bytes";
  }
}

// The proofs are HMACs of exactly the documented messages: an independent computation with
// OpenSSL must agree, which pins labels, order and separators.
TEST(Proofs, MatchIndependentComputation) {
  std::string key;
  ASSERT_TRUE(FromHex(kAgreementKey, key));
  auto mac = [&](const std::string& msg) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), out, &n);
    return ToHex(out, n);
  };
  const std::string label(kClientProofLabel), serverLabel(kServerProofLabel);
  EXPECT_EQ(ClientProof(kAgreementKey, kAgreementServerNonce, kAgreementClientNonce, "inst"),
            mac(label + kAgreementServerNonce + "|" + kAgreementClientNonce + "|" + "inst"));
  EXPECT_EQ(ServerProof(kAgreementKey, kAgreementServerNonce, kAgreementClientNonce),
            mac(serverLabel + kAgreementServerNonce + "|" + kAgreementClientNonce));
  EXPECT_EQ(ClientProof(kAgreementKey, kAgreementServerNonce, kAgreementClientNonce, "inst").size(), 64u);
}

}  // namespace
}  // namespace zavro
