// A connected link with nothing to stream, on a real socket with the real link thread: it wakes
// for the playhead check and when someone has something for the app, and otherwise sleeps.
// Promptness is measured in playhead checks (the link thread's own clock), not in milliseconds.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/Json.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/testing/LinkTestApp.h"
#include "plugin/testing/BridgeClientTestAccess.h"

namespace zavro {
namespace {

using namespace std::chrono_literals;
using Link = BridgeClient::Link;

struct IdleLink : ::testing::Test {
  IdleLink() {
    BridgeClient::Options o;
    o.bridgeDir = bridge.dir();
    o.instanceId = "idle";
    client = std::make_unique<BridgeClient>(o);
    client->SetPlayheadSource([this](Playhead& p) {
      p.bpm = 120;
      p.ppq = 4;
      p.playing = playing.load();
      checks.fetch_add(1);
      return true;
    });
  }
  ~IdleLink() override { client->Stop(); }

  // Starts the client and completes the app's handshake; the first playhead message is read.
  void Connect() {
    client->Start();
    peer = app.Accept(5000);
    ASSERT_NE(peer, nullptr);
    ASSERT_FALSE(peer->Handshake(bridge.key()).is_null());
    Json j;
    ASSERT_TRUE(NextOfType("playhead", j));
  }
  bool NextOfType(const std::string& t, Json& j, int timeoutMs = 3000) {
    while (peer->NextJson(j, timeoutMs)) {
      if (StringField(j, "t") == t) return true;
    }
    return false;
  }
  // Returns right after the link thread's next playhead check, with the count after it.
  long NextCheck() {
    const long now = checks.load();
    while (checks.load() == now) std::this_thread::sleep_for(100us);
    return checks.load();
  }

  testing::TempBridge bridge;
  testing::FakeApp app{bridge.dir()};
  std::unique_ptr<testing::AppPeer> peer;
  std::atomic<bool> playing{false};
  std::atomic<long> checks{0};
  std::unique_ptr<BridgeClient> client;
};

// About ten passes in half a second (one per playhead check), where a pass every 5 ms would make
// a hundred.
TEST_F(IdleLink, WakesOnlyForThePlayheadCheck) {
  Connect();
  std::this_thread::sleep_for(100ms);
  const uint64_t passes = testing::BridgeClientTestAccess::SessionPasses(*client);
  const long before = checks.load();
  std::this_thread::sleep_for(500ms);
  const uint64_t made = testing::BridgeClientTestAccess::SessionPasses(*client) - passes;
  RecordProperty("passes_in_500ms", static_cast<int>(made));
  EXPECT_LE(made, 12u);
  EXPECT_GE(checks.load() - before, 5) << "the playhead is still checked about every 50 ms";
  EXPECT_EQ(client->state.load(), Link::Connected);
}

// A message queued right after a playhead check reaches the app before the next check: Send wakes
// the link thread instead of leaving the message for the next check's pass. A check in between
// would take a stall of about 50 ms; two of three tries must make it, where a link thread that
// Send does not wake can never make one.
TEST_F(IdleLink, SendWakesTheLinkThreadAtOnce) {
  Connect();
  int early = 0;
  for (int i = 0; i < 3; ++i) {
    const long check = NextCheck();
    client->Send(DumpJson(Json{{"t", "editor.ping"}, {"n", i}}));
    Json j;
    ASSERT_TRUE(NextOfType("editor.ping", j));
    EXPECT_EQ(j["n"], i);
    early += checks.load() == check;
  }
  EXPECT_GE(early, 2);
}

// Play and stop go out at the first or second playhead check after the change.
TEST_F(IdleLink, PlayAndStopReachTheApp) {
  Connect();
  for (bool state : {true, false}) {
    const long check = NextCheck();
    playing.store(state);
    Json j;
    do {
      ASSERT_TRUE(NextOfType("playhead", j));  // a heartbeat from before the change may come first
    } while (j["playing"] != state);
    EXPECT_LE(checks.load() - check, 2);
  }
}

// Stop wakes a session that waits for the app's welcome (which may take 5 s) at once.
TEST_F(IdleLink, StopWakesAWaitingHandshake) {
  client->Start();
  peer = app.Accept(5000);
  ASSERT_NE(peer, nullptr);  // connected; the app never sends its challenge
  std::this_thread::sleep_for(50ms);
  const auto t0 = std::chrono::steady_clock::now();
  client->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

}  // namespace
}  // namespace zavro
