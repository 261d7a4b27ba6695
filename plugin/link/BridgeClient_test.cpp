#include "plugin/link/BridgeClient.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/Json.h"
#include "plugin/link/LinkConn.h"
#include "plugin/testing/BridgeClientTestAccess.h"
#include "plugin/testing/LinkTestApp.h"

namespace zavro {
namespace {

using testing::BridgeClientTestAccess;

using Link = BridgeClient::Link;
using testing::FakeApp;
using testing::TempBridge;

std::vector<std::string> Drain(BridgeClient& c) {
  std::vector<std::string> all;
  std::string m;
  while (c.Poll(m)) all.push_back(m);
  return all;
}

std::string LinkText(const char* state, const std::string& detail) {
  return DumpJson(Json{{"t", "link"}, {"state", state}, {"detail", detail}});
}

BridgeClient::Options OptionsFor(const std::string& dir) {
  BridgeClient::Options o;
  o.bridgeDir = dir;
  o.instanceId = "instance-1";
  return o;
}

int PauseMs(Link s) { return BridgeClient::RetryTicks(s) * BridgeClient::kRetryTickMs; }

TEST(BridgeClient, StartsQuietWithDefaults) {
  BridgeClient c(BridgeClient::Options{});
  EXPECT_EQ(c.state.load(), Link::NoApp);
  EXPECT_FALSE(c.streaming.load());
  EXPECT_EQ(c.liveSampleRate.load(), 48000);
  EXPECT_EQ(c.ring, nullptr);
  EXPECT_TRUE(Drain(c).empty());
  EXPECT_STREQ(BridgeClient::names[static_cast<int>(Link::Insecure)], "insecure");
}

TEST(BridgeClient, LinkMessageIsCompactAndSorted) {
  BridgeClient c({});
  BridgeClientTestAccess::SetLink(c, Link::Insecure, "ZAVRO's link key is malformed.");
  std::string m;
  ASSERT_TRUE(c.Poll(m));
  EXPECT_EQ(m, R"({"detail":"ZAVRO's link key is malformed.","state":"insecure","t":"link"})");
}

// Every bridge check of one attempt: the resulting state, the detail the user sees (if any
// message at all) and the pause before the next attempt.
TEST(BridgeClient, BridgeChecks) {
  struct Case {
    const char* name;
    std::function<std::string(TempBridge&)> make;  // returns the bridge folder to use
    Link state;
    const char* detail;  // nullptr: no message (NoApp stays NoApp quietly)
    bool needsRoot = false;
  };
  std::vector<std::unique_ptr<FakeApp>> listeners;
  const Case cases[] = {
      {"folder missing", [](TempBridge& b) { return b.Path("none"); }, Link::NoApp, nullptr},
      {"folder 0750", [](TempBridge& b) { chmod(b.dir().c_str(), 0750); return b.dir(); }, Link::Insecure,
       "ZAVRO's link folder is readable by other users."},
      {"folder 0701", [](TempBridge& b) { chmod(b.dir().c_str(), 0701); return b.dir(); }, Link::Insecure,
       "ZAVRO's link folder is readable by other users."},
      {"folder symlink",
       [](TempBridge& b) {
         mkdir(b.Path("real").c_str(), 0700);
         symlink(b.Path("real").c_str(), b.Path("link").c_str());
         return b.Path("link");
       },
       Link::Insecure, "ZAVRO's link folder is not a plain directory."},
      {"folder of another user",
       [](TempBridge& b) {
         mkdir(b.Path("theirs").c_str(), 0700);
         chown(b.Path("theirs").c_str(), 65534, 65534);
         return b.Path("theirs");
       },
       Link::Insecure, "ZAVRO's link folder belongs to another user.", true},
      {"key missing", [](TempBridge& b) { unlink(b.Path("token").c_str()); return b.dir(); }, Link::NoApp, nullptr},
      {"key 0640", [](TempBridge& b) { b.WriteToken(b.key(), 0640); return b.dir(); }, Link::Insecure,
       "ZAVRO's link key is readable by other users."},
      {"key symlink",
       [](TempBridge& b) {
         testing::WriteFile(b.Path("real"), b.key(), 0600);
         unlink(b.Path("token").c_str());
         symlink(b.Path("real").c_str(), b.Path("token").c_str());
         return b.dir();
       },
       Link::Insecure, "ZAVRO's link key is not a regular file."},
      {"key uppercase",
       [](TempBridge& b) { b.WriteToken(std::string(64, 'A')); return b.dir(); }, Link::Insecure,
       "ZAVRO's link key is malformed."},
      {"key short", [](TempBridge& b) { b.WriteToken(b.key().substr(1)); return b.dir(); }, Link::Insecure,
       "ZAVRO's link key is malformed."},
      {"key of another user",
       [](TempBridge& b) { chown(b.Path("token").c_str(), 65534, 65534); return b.dir(); }, Link::Insecure,
       "ZAVRO's link key belongs to another user.", true},
      {"no socket", [](TempBridge& b) { return b.dir(); }, Link::NoApp, nullptr},
      {"socket is a file",
       [](TempBridge& b) { testing::WriteFile(b.Path("bridge.sock"), "", 0600); return b.dir(); }, Link::Insecure,
       "ZAVRO's link socket isn't yours."},
      {"socket nobody listens on",
       [](TempBridge& b) {
         { FakeApp gone(b.dir()); }  // bound, listened, closed: the file stays
         return b.dir();
       },
       Link::NoApp, nullptr},
      {"socket path too long",
       [&](TempBridge& b) {
         const std::string folder = b.Path(std::string(kMaxSocketPath - b.dir().size() - 12, 'p'));
         mkdir(folder.c_str(), 0700);
         testing::WriteFile(folder + "/token", b.key(), 0600);
         listeners.push_back(std::make_unique<FakeApp>(folder));
         return folder;
       },
       Link::Insecure, "ZAVRO's link path is too long."},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && getuid() != 0) continue;
    TempBridge b;
    BridgeClient client(OptionsFor(c.make(b)));
    EXPECT_FALSE(BridgeClientTestAccess::Connect(client)) << c.name;
    EXPECT_EQ(client.state.load(), c.state) << c.name;
    const auto messages = Drain(client);
    if (c.detail) {
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_EQ(messages[0], LinkText("insecure", c.detail)) << c.name;
      EXPECT_EQ(PauseMs(client.state.load()), 5000) << c.name;
      // A persisting problem is reported again on every attempt.
      EXPECT_FALSE(BridgeClientTestAccess::Connect(client));
      EXPECT_EQ(Drain(client).size(), 1u) << c.name;
    } else {
      EXPECT_TRUE(messages.empty()) << c.name << ": the app being away is no news";
      EXPECT_EQ(PauseMs(client.state.load()), 1000) << c.name;
    }
  }
}

TEST(BridgeClient, AbsenceAfterASessionIsReportedOnce) {
  TempBridge b;
  BridgeClient c(OptionsFor(b.Path("none")));
  c.state.store(Link::Connected);  // as after a session that has just ended
  EXPECT_FALSE(BridgeClientTestAccess::Connect(c));
  EXPECT_EQ(Drain(c), std::vector<std::string>{LinkText("no-app", "")});
  EXPECT_FALSE(BridgeClientTestAccess::Connect(c));
  EXPECT_TRUE(Drain(c).empty());
}

TEST(BridgeClient, SendKeepsOnlyPrintEventsWhileAway) {
  BridgeClient c({});
  c.Send(R"({"t":"live.start"})");
  c.Send(R"({"id":"1","t":"print.ready"})");
  c.Send(R"({"t":"print"})");  // not a print event: the dot is part of the mark
  c.state.store(Link::Connecting);
  c.Send(R"({"t":"songs.list"})");
  c.state.store(Link::Connected);
  c.Send(R"({"t":"songs.list"})");

  testing::ScriptConn conn;
  const std::string nonce(64, 'n');
  BridgeClientTestAccess::SetToken(c, std::string(64, 'a'));
  conn.QueueJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", nonce}});
  testing::AnswerHello(conn, std::string(64, 'a'), nonce);
  c.state.store(Link::Connecting);
  BridgeClientTestAccess::SetRunning(c, true);
  BridgeClientTestAccess::Serve(c, conn);
  std::vector<std::string> sent;
  for (const Frame& f : conn.Written()) {
    const std::string t = StringField(ParseJson(f.payload), "t");
    if (t != "hello" && t != "playhead") sent.push_back(f.payload);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"id":"1","t":"print.ready"})", R"({"t":"songs.list"})"}));
}

TEST(BridgeClient, QueuesKeepTheNewest256) {
  BridgeClient c({});
  for (int i = 0; i < 300; ++i) BridgeClientTestAccess::Deliver(c, std::to_string(i));
  for (int i = 0; i < 300; ++i) c.Send(R"({"n":)" + std::to_string(i) + R"(,"t":"print.started"})");
  const auto in = Drain(c);
  ASSERT_EQ(in.size(), BridgeClient::kQueueLimit);
  EXPECT_EQ(in.front(), "44");
  EXPECT_EQ(in.back(), "299");

  testing::ScriptConn conn;
  const std::string nonce(64, 'n');
  BridgeClientTestAccess::SetToken(c, std::string(64, 'a'));
  conn.QueueJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", nonce}});
  testing::AnswerHello(conn, std::string(64, 'a'), nonce);
  BridgeClientTestAccess::SetRunning(c, true);
  BridgeClientTestAccess::Serve(c, conn);
  std::vector<int> numbers;
  for (const Frame& f : conn.Written()) {
    const Json j = ParseJson(f.payload);
    if (StringField(j, "t") == "print.started") numbers.push_back(j["n"].get<int>());
  }
  ASSERT_EQ(numbers.size(), BridgeClient::kQueueLimit);
  EXPECT_EQ(numbers.front(), 44);
  EXPECT_EQ(numbers.back(), 299);
}

TEST(BridgeClient, StartTwiceStopTwice) {
  TempBridge b;
  BridgeClient c(OptionsFor(b.Path("none")));
  c.Start();
  c.Start();
  c.Stop();
  c.Stop();
  c.Start();  // a new thread after a stop
  c.Stop();
  EXPECT_TRUE(Drain(c).empty());
}

// An insecure folder is reported once per attempt, attempts 5 s apart; Stop interrupts the pause.
TEST(BridgeClient, RunPausesAfterARefusalAndStops) {
  TempBridge b;
  chmod(b.dir().c_str(), 0750);
  BridgeClient c(OptionsFor(b.dir()));
  c.Start();
  std::string m;
  for (int i = 0; i < 400 && !c.Poll(m); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(m, LinkText("insecure", "ZAVRO's link folder is readable by other users."));
  // A pause can only take longer than asked, never shorter: nothing more may come this soon.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(Drain(c).empty());
  c.Stop();
}

// At teardown the plug-in gives the link until a deadline to write what is queued, then stops it:
// the app reads the print's last event after the plug-in has gone.
TEST(BridgeClient, FlushWritesTheQueueBeforeStop) {
  using Clock = std::chrono::steady_clock;
  const std::string event = R"({"printId":"0123456789abcdef","t":"print.ready"})";
  struct Case {
    const char* what;
    bool app;        // an app listens
    bool handshake;  // and answers the handshake
    bool flushed;
  };
  const Case cases[] = {
      {"connected", true, true, true},
      {"no app", false, false, false},
      {"the app never answers", true, false, false},
  };
  for (const Case& k : cases) {
    TempBridge b;
    std::unique_ptr<FakeApp> app = k.app ? std::make_unique<FakeApp>(b.dir()) : nullptr;
    BridgeClient c(OptionsFor(b.dir()));
    c.Start();
    std::unique_ptr<testing::AppPeer> peer = app ? app->Accept(5000) : nullptr;
    if (k.app) {
      ASSERT_NE(peer, nullptr) << k.what;
    }
    if (k.handshake) {
      ASSERT_FALSE(peer->Handshake(b.key()).is_null()) << k.what;
      for (int i = 0; i < 1000 && c.state.load() != Link::Connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    c.Send(event);
    // Without an app there is nothing to wait for: Flush returns long before its deadline.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(k.app ? 500 : 10000);
    EXPECT_EQ(c.Flush(deadline), k.flushed) << k.what;
    EXPECT_LT(Clock::now(), deadline - std::chrono::milliseconds(k.app ? -500 : 5000)) << k.what;
    c.Stop();
    if (!k.handshake) continue;
    bool received = false;
    Json j;
    while (!received && peer->NextJson(j, 2000)) received = DumpJson(j) == event;
    EXPECT_TRUE(received) << k.what;
  }
}

}  // namespace
}  // namespace zavro
