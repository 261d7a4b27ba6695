// The reference app against the plug-in's real link client (BridgeClient with its thread, session
// and checks), in one process: what the plug-in sees of each way the app behaves or misbehaves.

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/audio/BlockRing.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/platform/BridgeFolder.h"
#include "tools/reference-app/Server.h"
#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

using testing::TempDir;

using Link = BridgeClient::Link;

class RealClientTest : public ::testing::Test {
 protected:
  RealClientTest() {
    options.bridgeDir = tmp.File("bridge");
    options.outDir = tmp.File("out");
  }
  ~RealClientTest() override {
    if (client) client->Stop();
    StopApp();
  }

  void StartApp() {
    server = std::make_unique<Server>(options);
    std::string reason;
    ASSERT_TRUE(server->Setup(reason)) << reason;
    thread = std::thread([this] { server->Run(); });
  }
  void StopApp() {
    if (server) server->RequestStop();
    if (thread.joinable()) thread.join();
  }
  void StartClient() {
    BridgeClient::Options o;
    o.bridgeDir = tmp.File("bridge");
    o.instanceId = "real-client";
    o.hostName = "Test Host";
    o.format = "VST3";
    o.version = "0.1.0";
    client = std::make_unique<BridgeClient>(o);
    client->ring = &ring;
    client->Start();
  }

  // The next message the link thread delivers to the main thread (10 s guard against a hang).
  Json Next() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text;
    while (!client->Poll(text)) {
      if (std::chrono::steady_clock::now() > giveUp) return Json();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ParseJson(text);
  }
  // The next "link" message.
  Json NextLink() {
    for (Json m = Next(); !m.is_null(); m = Next())
      if (StringField(m, "t") == "link") return m;
    return Json();
  }
  template <class Predicate>
  bool WaitFor(Predicate done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  TempDir tmp;
  Options options;
  std::unique_ptr<Server> server;
  std::thread thread;
  BlockRing ring{64};
  std::unique_ptr<BridgeClient> client;
};

TEST_F(RealClientTest, ThePlugInsChecksPassOnWhatTheAppKeeps) {
  StartApp();
  std::string reason, key;
  EXPECT_TRUE(platform::PrivateDir(tmp.File("bridge"), reason)) << reason;
  EXPECT_TRUE(BridgeClient::ReadToken(tmp.File("bridge"), key, reason)) << reason;
  EXPECT_TRUE(platform::PrivateDir(server->ReadyInfo()["printDir"].get<std::string>(), reason)) << reason;
}

TEST_F(RealClientTest, ConnectsAndStreamsLiveAudioBitForBit) {
  StartApp();
  StartClient();
  const Json link = NextLink();
  EXPECT_EQ(link["state"], "connected");
  const Json welcome = Next();
  ASSERT_EQ(welcome["t"], "welcome");
  std::string reason;
  EXPECT_TRUE(platform::IsAbsolutePath(StringField(welcome, "printDir")));
  EXPECT_TRUE(platform::PrivateDir(StringField(welcome, "printDir"), reason)) << reason;
  EXPECT_EQ(Next()["t"], "live.request");  // the client answered it with the live start itself
  const Json liveState = Next();
  EXPECT_EQ(liveState, Json({{"t", "live.state"}, {"state", "live"}}));
  ASSERT_TRUE(WaitFor([&] { return client->streaming.load(); }));

  // What the audio thread would do: blocks into the ring, the link thread sends them.
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    AudioBlock* slot = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (slot = ring.FreeSlot()) != nullptr; }));
    *slot = CountingBlock(512u * i, 512, static_cast<float>(i) * 4096.0f);
    expected.append(reinterpret_cast<const char*>(slot->samples), 512 * 8);
    ring.Commit();
  }
  ASSERT_TRUE(WaitFor([&] { return ring.Unread() == 0; }));
  client->Send(R"({"t":"songs.list"})");
  for (Json m = Next(); StringField(m, "t") != "songs.list.result"; m = Next()) ASSERT_FALSE(m.is_null());
  client->Stop();
  StopApp();

  const Json summary = ParseJson(testing::ReadFile(tmp.File("out/summary.json")));
  EXPECT_EQ(summary["audio"]["blocks"], 30);
  EXPECT_EQ(summary["audio"]["contiguous"], true);
  EXPECT_EQ(summary["sessions"][0]["hello"]["instanceId"], "real-client");
  const std::string wav = testing::ReadFile(tmp.File("out/received.wav"));
  ASSERT_EQ(wav.size(), 58 + expected.size());
  EXPECT_EQ(wav.compare(58, std::string::npos, expected), 0);
}

TEST_F(RealClientTest, TheAppStopsTheStream) {
  options.stopLiveAfterFrames = 1;
  StartApp();
  StartClient();
  ASSERT_TRUE(WaitFor([&] { return client->streaming.load(); }));
  AudioBlock* slot = ring.FreeSlot();
  ASSERT_NE(slot, nullptr);
  *slot = CountingBlock(0, 16, 0);
  ring.Commit();
  EXPECT_TRUE(WaitFor([&] { return !client->streaming.load(); }));
}

struct HandshakeCase {
  Misbehaviour kind;
  const char* state;   // the link state the plug-in reports first
  const char* detail;
};

TEST_F(RealClientTest, HandshakeFaultsAsThePlugInReportsThem) {
  options.errorMessage = "ZAVRO is updating. Try again in a minute.";
  const HandshakeCase cases[] = {
      {Misbehaviour::Version, "refused", "This ZAVRO app speaks a different link version. Update ZAVRO and the plugin."},
      {Misbehaviour::NoVersion, "refused", "This ZAVRO app speaks a different link version. Update ZAVRO and the plugin."},
      {Misbehaviour::ShortNonce, "refused", "This ZAVRO app speaks a different link version. Update ZAVRO and the plugin."},
      {Misbehaviour::WrongProof, "refused", "Something other than ZAVRO answered on the link."},
      {Misbehaviour::UpperProof, "refused", "Something other than ZAVRO answered on the link."},
      {Misbehaviour::Error, "refused", "ZAVRO is updating. Try again in a minute."},
      {Misbehaviour::ErrorNoMessage, "refused", "ZAVRO refused the plugin."},
  };
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(MisbehaviourName(c.kind));
    options.misbehave = c.kind;
    StartApp();
    StartClient();
    const Json link = NextLink();
    EXPECT_EQ(link["state"], c.state);
    EXPECT_EQ(link["detail"], c.detail);
    client->Stop();
    StopApp();
  }
}

TEST_F(RealClientTest, FaultsThatEndTheSessionLeaveNoApp) {
  // Steady faults come after the plug-in's first message following the welcome (its live start).
  const struct {
    Misbehaviour kind;
    Phase phase;
    bool connectsFirst;
  } cases[] = {
      {Misbehaviour::BadLength, Phase::Steady, true},
      {Misbehaviour::NonObject, Phase::Steady, true},
      {Misbehaviour::Drop, Phase::Steady, true},
      {Misbehaviour::BadLength, Phase::Handshake, false},
      {Misbehaviour::NonObject, Phase::Handshake, false},
      {Misbehaviour::Drop, Phase::Handshake, false},
      {Misbehaviour::WelcomeEarly, Phase::Steady, false},
      {Misbehaviour::DoubleChallenge, Phase::Steady, false},
  };
  options.misbehaveCount = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(MisbehaviourName(c.kind)) + (c.phase == Phase::Handshake ? " in the handshake" : ""));
    options.misbehave = c.kind;
    options.phase = c.phase;
    StartApp();
    StartClient();
    if (c.connectsFirst) {
      EXPECT_EQ(NextLink()["state"], "connected");
    }
    const Json link = NextLink();
    EXPECT_EQ(link["state"], "no-app");
    EXPECT_EQ(link["detail"], "");
    if (c.kind == Misbehaviour::Drop && c.phase == Phase::Steady) {
      // The next attempt, a second later, meets a connection that behaves (only the first
      // misbehaves). Checked once: each retry costs a second.
      EXPECT_EQ(NextLink()["state"], "connected");
    }
    client->Stop();
    StopApp();
  }
}

TEST_F(RealClientTest, GarbageFramesAreIgnoredInBothPhases) {
  for (Phase phase : {Phase::Handshake, Phase::Steady}) {
    options.misbehave = Misbehaviour::Garbage;
    options.phase = phase;
    StartApp();
    StartClient();
    EXPECT_EQ(NextLink()["state"], "connected");
    client->Send(R"({"t":"songs.list"})");
    Json m = Next();
    while (!m.is_null() && StringField(m, "t") != "songs.list.result" && StringField(m, "t") != "link") m = Next();
    EXPECT_EQ(m["t"], "songs.list.result");
    client->Stop();
    StopApp();
    const Json summary = ParseJson(testing::ReadFile(tmp.File("out/summary.json")));
    EXPECT_EQ(summary["connections"], 1);
  }
}

}  // namespace
}  // namespace zavro::refapp
