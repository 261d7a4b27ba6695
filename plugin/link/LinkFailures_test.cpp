// Every way a session ends, over a real socket with the real link thread: the state the main
// thread hears about, its detail text, and the pause before the next attempt.

#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/Json.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/testing/LinkTestApp.h"
#include "plugin/link/Proof.h"

namespace zavro {
namespace {

using Link = BridgeClient::Link;
using testing::AppPeer;

const char* const kVersion = "This ZAVRO app speaks a different link version. Update ZAVRO and the plugin.";
const char* const kImpostor = "Something other than ZAVRO answered on the link.";

struct Row {
  const char* name;
  // Plays the app on one accepted connection. `client` is there for the rows that stop it.
  std::function<void(AppPeer&, const std::string& key, BridgeClient& client)> app;
  const char* state;
  std::string detail;
};

void Challenge(AppPeer& p, Json fields) {
  fields["t"] = "challenge";
  p.SendJson(fields);
}

const std::string kNonce(64, 'n');

// Challenge, hello, then a welcome with the given proof.
void WelcomeWithProof(AppPeer& p, const std::function<std::string(const std::string&)>& proofFor) {
  Challenge(p, {{"v", 1}, {"nonce", kNonce}});
  Json hello;
  ASSERT_TRUE(p.NextJson(hello, 5000));
  p.SendJson(Json{{"t", "welcome"}, {"serverProof", proofFor(StringField(hello, "clientNonce"))}});
}

void Connected(AppPeer& p, const std::string& key) { ASSERT_FALSE(p.Handshake(key).is_null()); }

ByteBuffer Length(uint32_t n) {
  return ByteBuffer{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 24), 1};
}

const Row kRows[] = {
    {"silent_app", [](AppPeer&, const std::string&, BridgeClient&) {}, "no-app", ""},
    {"app_closes", [](AppPeer& p, const std::string& k, BridgeClient&) { Connected(p, k); shutdown(p.fd(), SHUT_RDWR); },
     "no-app", ""},
    {"zero_length_in_handshake",
     [](AppPeer& p, const std::string&, BridgeClient&) { p.SendBytes(Length(0).data(), 4); }, "no-app", ""},
    {"huge_length_after_handshake",
     [](AppPeer& p, const std::string& k, BridgeClient&) {
       Connected(p, k);
       const ByteBuffer b = Length(4194305);
       p.SendBytes(b.data(), b.size());
     },
     "no-app", ""},
    {"array_in_handshake", [](AppPeer& p, const std::string&, BridgeClient&) { p.SendText("[1,2]"); }, "no-app", ""},
    {"invalid_json_after_handshake",
     [](AppPeer& p, const std::string& k, BridgeClient&) {
       Connected(p, k);
       p.SendText(R"({"t":"x",})");
     },
     "no-app", ""},
    {"no_type_after_handshake",
     [](AppPeer& p, const std::string& k, BridgeClient&) {
       Connected(p, k);
       p.SendText(R"({"type":"x"})");
     },
     "no-app", ""},
    {"numeric_type_in_handshake", [](AppPeer& p, const std::string&, BridgeClient&) { p.SendText(R"({"t":1})"); },
     "no-app", ""},
    {"welcome_before_challenge",
     [](AppPeer& p, const std::string&, BridgeClient&) { p.SendText(R"({"t":"welcome","serverProof":"00"})"); },
     "no-app", ""},
    {"second_challenge",
     [](AppPeer& p, const std::string&, BridgeClient&) {
       Challenge(p, {{"v", 1}, {"nonce", kNonce}});
       Json hello;
       ASSERT_TRUE(p.NextJson(hello, 5000));
       Challenge(p, {{"v", 1}, {"nonce", kNonce}});
     },
     "no-app", ""},
    {"steady_message_in_handshake",
     [](AppPeer& p, const std::string&, BridgeClient&) { p.SendText(R"({"t":"live.request"})"); }, "no-app", ""},
    {"stopped",
     [](AppPeer& p, const std::string& k, BridgeClient& c) {
       Connected(p, k);
       c.Stop();
     },
     "no-app", ""},
    {"version_2", [](AppPeer& p, const std::string&, BridgeClient&) { Challenge(p, {{"v", 2}, {"nonce", kNonce}}); },
     "refused", kVersion},
    {"version_absent", [](AppPeer& p, const std::string&, BridgeClient&) { Challenge(p, {{"nonce", kNonce}}); },
     "refused", kVersion},
    {"version_as_text",
     [](AppPeer& p, const std::string&, BridgeClient&) { Challenge(p, {{"v", "1"}, {"nonce", kNonce}}); }, "refused",
     kVersion},
    {"nonce_63", [](AppPeer& p, const std::string&, BridgeClient&) { Challenge(p, {{"v", 1}, {"nonce", kNonce.substr(1)}}); },
     "refused", kVersion},
    {"wrong_proof",
     [](AppPeer& p, const std::string&, BridgeClient&) {
       WelcomeWithProof(p, [](const std::string& cn) { return ServerProof(std::string(64, '1'), kNonce, cn); });
     },
     "refused", kImpostor},
    {"uppercase_proof",
     [](AppPeer& p, const std::string& k, BridgeClient&) {
       WelcomeWithProof(p, [&](const std::string& cn) {
         std::string proof = ServerProof(k, kNonce, cn);
         for (char& ch : proof) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return proof;
       });
     },
     "refused", kImpostor},
    {"client_proof_replayed",
     [](AppPeer& p, const std::string&, BridgeClient&) {
       Challenge(p, {{"v", 1}, {"nonce", kNonce}});
       Json hello;
       ASSERT_TRUE(p.NextJson(hello, 5000));
       p.SendJson(Json{{"t", "welcome"}, {"serverProof", StringField(hello, "proof")}});
     },
     "refused", kImpostor},
    {"error_with_message",
     [](AppPeer& p, const std::string&, BridgeClient&) { p.SendText(R"({"t":"error","message":"Sign in to ZAVRO first."})"); },
     "refused", "Sign in to ZAVRO first."},
    {"error_without_message",
     [](AppPeer& p, const std::string&, BridgeClient&) { p.SendText(R"({"t":"error"})"); }, "refused",
     "ZAVRO refused the plugin."},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SessionEnd : public ::testing::TestWithParam<Row> {};

TEST_P(SessionEnd, StateDetailAndPause) {
  const Row& row = GetParam();
  testing::TempBridge bridge;
  testing::FakeApp app(bridge.dir());
  BridgeClient::Options o;
  o.bridgeDir = bridge.dir();
  o.instanceId = "inst";
  BridgeClient client(o);
  client.Start();
  auto peer = app.Accept(5000);
  ASSERT_NE(peer, nullptr);
  row.app(*peer, bridge.key(), client);
  EXPECT_TRUE(peer->WaitClosed(10000)) << "the plug-in closes the connection";

  // The last "link" message once the session is over.
  std::string last, m;
  for (int i = 0; i < 1000; ++i) {
    while (client.Poll(m)) {
      EXPECT_EQ(m.find(bridge.key()), std::string::npos) << "the key never leaves the link thread";
      if (StringField(ParseJson(m), "t") == "link") last = m;
    }
    if (StringField(ParseJson(last), "state") == row.state) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(last, DumpJson(Json{{"t", "link"}, {"state", row.state}, {"detail", row.detail}}));
  const Link state = client.state.load();
  EXPECT_STREQ(BridgeClient::names[static_cast<int>(state)], row.state);
  EXPECT_EQ(BridgeClient::RetryTicks(state) * BridgeClient::kRetryTickMs, std::string(row.state) == "refused" ? 5000 : 1000);
  client.Stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionEnd, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zavro
