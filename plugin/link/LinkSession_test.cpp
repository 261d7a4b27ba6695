// The session, driven pass by pass over an in-memory connection: what it writes, in what order
// and in which write, and what it hands to the main thread.

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/audio/BlockStream.h"
#include "common/Json.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/link/Frame.h"
#include "plugin/testing/BridgeClientTestAccess.h"
#include "plugin/testing/LinkTestApp.h"
#include "plugin/link/Proof.h"

namespace zavro {
namespace {

using testing::BridgeClientTestAccess;

using Link = BridgeClient::Link;
using testing::ScriptConn;

const std::string kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
const std::string kNonce(64, 'N');

struct Session : ::testing::Test {
  Session() : client(MakeOptions()) {
    BridgeClientTestAccess::SetToken(client, kKey);
    BridgeClientTestAccess::SetRunning(client, true);
    client.state.store(Link::Connecting);  // as Connect leaves it
  }
  static BridgeClient::Options MakeOptions() {
    BridgeClient::Options o;
    o.instanceId = "inst-7";
    o.hostName = "Host";
    o.hostVersion = "1.2";
    o.format = "VST3";
    o.version = "0.1.0";
    o.sampleRate = 44100;
    return o;
  }
  // Challenge now, welcome as soon as the hello is written.
  void Greet(Json welcome = Json::object()) {
    conn.QueueJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", kNonce}});
    testing::AnswerHello(conn, kKey, kNonce, welcome);
  }
  // Runs the session; `passes` idle passes after the input is used up, each calling `eachPass`.
  void Serve(int passes = 1, std::function<void(int)> eachPass = nullptr) {
    int n = 0;
    conn.onIdle = [&]() {
      if (n >= passes) return -1;
      if (eachPass) eachPass(n);
      ++n;
      return 0;
    };
    BridgeClientTestAccess::Serve(client, conn);
  }
  std::vector<std::string> Delivered() {
    std::vector<std::string> all;
    std::string m;
    while (client.Poll(m)) all.push_back(m);
    return all;
  }
  // The types of the JSON frames written, audio frames as "audio".
  std::vector<std::string> WrittenTypes() {
    std::vector<std::string> types;
    for (const Frame& f : conn.Written()) {
      types.push_back(f.type == kFrameAudio ? "audio" : StringField(ParseJson(f.payload), "t"));
    }
    return types;
  }
  void PushBlocks(int n, float mark) {
    for (int i = 0; i < n; ++i) {
      double samples[512];
      for (double& s : samples) s = mark;
      const double* ch[1] = {samples};
      stream.Push(ch, 1, 512, Playhead{});
    }
  }

  BridgeClient client;
  ScriptConn conn;
  BlockRing ring{512};
  BlockStream stream{&ring};
};

TEST_F(Session, HelloCarriesProofAndNeverTheKey) {
  client.liveSampleRate.store(96000);
  Greet();
  Serve(0);
  ASSERT_FALSE(conn.writes.empty());
  const std::vector<Frame> frames = conn.Written();
  const Json hello = ParseJson(frames.at(0).payload);
  const std::string clientNonce = StringField(hello, "clientNonce");
  EXPECT_EQ(clientNonce.size(), 64u);
  const Json expected = {{"t", "hello"},
                         {"v", 1},
                         {"minor", 1},
                         {"instanceId", "inst-7"},
                         {"clientNonce", clientNonce},
                         {"proof", ClientProof(kKey, kNonce, clientNonce, "inst-7")},
                         {"plugin", {{"version", "0.1.0"}, {"format", "VST3"}}},
                         {"host", {{"name", "Host"}, {"version", "1.2"}}},
                         {"sampleRate", 96000.0},
                         {"channels", 2}};
  EXPECT_EQ(hello, expected);
  for (const ByteBuffer& w : conn.writes) {
    EXPECT_EQ(std::string(w.begin(), w.end()).find(kKey), std::string::npos);
  }
  for (const std::string& m : Delivered()) EXPECT_EQ(m.find(kKey), std::string::npos);
}

// The main thread hears "connected" before the welcome; a message in the same read after the
// welcome is handled as a steady message.
TEST_F(Session, ChallengeWelcomeAndMoreInOneRead) {
  ByteBuffer one;
  AppendJsonFrame(one, DumpJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", kNonce}}));
  conn.input.push_back(one);
  conn.onWrite = [&](const ByteBuffer&) {
    if (conn.writes.size() != 1) return;
    const Json hello = ParseJson(conn.Written().at(0).payload);
    ByteBuffer reply;
    AppendJsonFrame(reply, DumpJson(Json{{"t", "welcome"},
                                         {"serverProof", ServerProof(kKey, kNonce, StringField(hello, "clientNonce"))},
                                         {"printDir", "/p"}}));
    AppendFrame(reply, kFrameAudio, "xyz", 3);  // ignored
    AppendJsonFrame(reply, R"({"t":"account","signedIn":true})");
    conn.input.push_back(reply);
  };
  Serve(0);
  const auto delivered = Delivered();
  ASSERT_EQ(delivered.size(), 3u);
  EXPECT_EQ(delivered[0], R"({"detail":"","state":"connected","t":"link"})");
  EXPECT_EQ(StringField(ParseJson(delivered[1]), "t"), "welcome");
  EXPECT_EQ(delivered[2], R"({"t":"account","signedIn":true})");
  EXPECT_EQ(client.state.load(), Link::Connected);
}

TEST_F(Session, IgnoresNonJsonFramesDuringHandshake) {
  ByteBuffer b;
  AppendFrame(b, kFrameAudio, "abc", 3);
  AppendFrame(b, 77, "", 0);
  conn.input.push_back(b);
  Greet();
  Serve(0);
  EXPECT_EQ(client.state.load(), Link::Connected);
}

TEST_F(Session, LiveRequestIsAnsweredFirstWhenNotStreaming) {
  Greet();
  client.liveSampleRate.store(48000);
  Serve(1, [&](int) { conn.QueueText(R"({"t":"live.request"})"); });
  const auto frames = conn.Written();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[1].payload, LiveStartJson(48000, 2)) << "right after the hello, before the first pass's output";
  EXPECT_EQ(Delivered().back(), R"({"t":"live.request"})");
}

TEST_F(Session, LiveRequestWhileStreamingOrNotAnsweringIsOnlyDelivered) {
  for (bool streaming : {true, false}) {
    ScriptConn fresh;
    BridgeClient::Options o = MakeOptions();
    o.answerLiveRequests = streaming;  // streaming: answering on; not streaming: answering off
    BridgeClient c(o);
    BridgeClientTestAccess::SetToken(c, kKey);
    BridgeClientTestAccess::SetRunning(c, true);
    c.streaming.store(streaming);
    fresh.QueueJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", kNonce}});
    testing::AnswerHello(fresh, kKey, kNonce);
    fresh.onIdle = [&, n = 0]() mutable {
      if (n++ == 0) fresh.QueueText(R"({"t":"live.request"})");
      return n < 3 ? 0 : -1;
    };
    BridgeClientTestAccess::Serve(c, fresh);
    for (const Frame& f : fresh.Written()) EXPECT_EQ(f.payload.find("live.start"), std::string::npos);
    std::string m, last;
    while (c.Poll(m)) last = m;
    EXPECT_EQ(last, R"({"t":"live.request"})");
  }
}

// Blocks from before "live" are discarded; blocks after it flow; after any other state none do.
TEST_F(Session, LiveStateGatesTheAudio) {
  client.ring = &ring;
  Greet();
  Serve(6, [&](int pass) {
    if (pass == 0) {
      PushBlocks(3, -1.0f);  // stale: produced before the app went live
      conn.QueueText(R"({"t":"live.state","state":"live"})");
    } else if (pass == 1) {
      EXPECT_TRUE(client.streaming.load());
      PushBlocks(2, 1.0f);
    } else if (pass == 3) {
      conn.QueueText(R"({"t":"live.state","state":"idle","reason":"x"})");
    } else if (pass == 4) {
      EXPECT_FALSE(client.streaming.load());
      PushBlocks(2, 2.0f);
    }
  });
  std::vector<float> marks;
  for (const Frame& f : conn.Written()) {
    if (f.type != kFrameAudio) continue;
    float s;
    std::memcpy(&s, f.payload.data() + kAudioHeaderSize, 4);
    marks.push_back(s);
  }
  EXPECT_EQ(marks, (std::vector<float>{1.0f, 1.0f}));
  const auto delivered = Delivered();
  EXPECT_EQ(delivered.back(), R"({"t":"live.state","state":"idle","reason":"x"})");
}

// A mistyped field reads as absent and never costs the message: the session streams exactly when
// "state" is the text "live" (the main thread's live state agrees, ZAVRO_test), and every such
// message still reaches the main thread.
TEST_F(Session, LiveStateWithMistypedFields) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"t":"live.state","state":"live","reason":null})", true},
      {R"({"t":"live.state","state":"live","reason":5})", true},
      {R"({"t":"live.state","state":null,"reason":"Busy."})", false},
      {R"({"t":"live.state","state":5,"reason":"x"})", false},
      {R"({"t":"live.state","state":["live"]})", false},
  };
  for (const auto& [text, streams] : cases) {
    ScriptConn fresh;
    BridgeClient c(MakeOptions());
    BridgeClientTestAccess::SetToken(c, kKey);
    BridgeClientTestAccess::SetRunning(c, true);
    c.streaming.store(!streams);  // so that the message has to change it
    fresh.QueueJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", kNonce}});
    testing::AnswerHello(fresh, kKey, kNonce);
    fresh.onIdle = [&, n = 0]() mutable {
      if (n++ == 0) fresh.QueueText(text);
      return n < 3 ? 0 : -1;
    };
    BridgeClientTestAccess::Serve(c, fresh);
    EXPECT_EQ(c.streaming.load(), streams) << text;
    std::string m, last;
    while (c.Poll(m)) last = m;
    EXPECT_EQ(last, text);
  }
}

TEST_F(Session, OutgoingLiveStopEndsTheAudio) {
  client.ring = &ring;
  client.state.store(Link::Connected);
  Greet();
  Serve(4, [&](int pass) {
    if (pass == 0) {
      conn.QueueText(R"({"t":"live.state","state":"live"})");
    } else if (pass == 1) {
      client.Send(R"({"t":"live.stop"})");
      PushBlocks(2, 1.0f);
    }
  });
  EXPECT_FALSE(client.streaming.load());
  const auto types = WrittenTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), "audio"), 0);
  EXPECT_EQ(std::count(types.begin(), types.end(), "live.stop"), 1);
}

// A backlog of 100 full blocks goes out in two writes: 63 blocks pass 262,144 bytes, 37 follow.
TEST_F(Session, BacklogIsCappedPerPass) {
  client.ring = &ring;
  Greet();
  Serve(3, [&](int pass) {
    if (pass == 0) {
      client.streaming.store(true);
      PushBlocks(100, 0.5f);
    }
  });
  std::vector<size_t> blocksPerWrite;
  for (const ByteBuffer& w : conn.writes) {
    FrameDecoder d;
    std::vector<Frame> frames;
    ASSERT_TRUE(d.Push(w.data(), w.size(), frames));
    const size_t audio = std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.type == kFrameAudio; });
    if (audio > 0) blocksPerWrite.push_back(audio);
  }
  EXPECT_EQ(blocksPerWrite, (std::vector<size_t>{63, 37}));
}

// One write per pass: queued messages first, then audio, then the playhead.
TEST_F(Session, OneWriteInOrder) {
  client.ring = &ring;
  client.SetPlayheadSource([ppq = 0.0](Playhead& p) mutable {
    p.playing = true;
    p.ppq = ppq += 1;
    return true;
  });
  Greet();
  Serve(2, [&](int pass) {
    if (pass == 0) {
      client.state.store(Link::Connected);
      client.streaming.store(true);
      PushBlocks(2, 0.5f);
      client.Send(R"({"t":"songs.list"})");
      std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the next playhead poll is due
    }
  });
  FrameDecoder d;
  std::vector<Frame> frames;
  const ByteBuffer& w = conn.writes.back();
  ASSERT_TRUE(d.Push(w.data(), w.size(), frames));
  std::vector<std::string> types;
  for (const Frame& f : frames) types.push_back(f.type == kFrameAudio ? "audio" : StringField(ParseJson(f.payload), "t"));
  EXPECT_EQ(types, (std::vector<std::string>{"songs.list", "audio", "audio", "playhead"}));
}

TEST_F(Session, PlayheadCadence) {
  struct Case {
    const char* name;
    bool playing;
    bool readable;
    std::vector<int> pausesMs;  // slept before each idle pass
    long expected;
  };
  const Case cases[] = {
      {"stopped: once, then only the heartbeat", false, true, {60, 60, 60}, 1},
      {"stopped: heartbeat after a second", false, true, {400, 700}, 2},
      {"playing: every poll", true, true, {60, 60, 60}, 4},
      {"unreadable: never", true, false, {60, 60, 60}, 0},
  };
  for (const Case& c : cases) {
    ScriptConn fresh;
    BridgeClient cl(MakeOptions());
    BridgeClientTestAccess::SetToken(cl, kKey);
    BridgeClientTestAccess::SetRunning(cl, true);
    double ppq = 0;
    cl.SetPlayheadSource([&](Playhead& p) {
      p.playing = c.playing;
      p.bpm = 120;
      p.ppq = c.playing ? (ppq += 0.1) : 8;
      p.tsNum = 4;
      p.tsDen = 4;
      return c.readable;
    });
    fresh.QueueJson(Json{{"t", "challenge"}, {"v", 1}, {"nonce", kNonce}});
    testing::AnswerHello(fresh, kKey, kNonce);
    int n = 0;
    fresh.onIdle = [&]() {
      if (n == static_cast<int>(c.pausesMs.size())) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.pausesMs[n++]));
      return 0;
    };
    BridgeClientTestAccess::Serve(cl, fresh);
    long playheads = 0;
    for (const Frame& f : fresh.Written()) {
      const Json j = ParseJson(f.payload);
      if (StringField(j, "t") != "playhead") continue;
      ++playheads;
      EXPECT_EQ(j["bpm"], 120) << c.name;
      EXPECT_TRUE(j.contains("seconds")) << c.name;
    }
    EXPECT_EQ(playheads, c.expected) << c.name;
  }
}

// Every message the app sends after the handshake reaches the main thread as the same text.
TEST_F(Session, SteadyMessagesAreDeliveredUnchanged) {
  Greet();
  const std::vector<std::string> texts = {R"({"t":"songs.list","songs":[]})", R"({"t":"welcome"})",
                                          R"({"t":"challenge","v":1})", R"({"t":"error","message":"m"})",
                                          R"({"t":"x","v":"2","state":5})"};
  Serve(1, [&](int) {
    for (const auto& t : texts) conn.QueueText(t);
  });
  auto delivered = Delivered();
  ASSERT_EQ(delivered.size(), 2 + texts.size());
  EXPECT_EQ(std::vector<std::string>(delivered.begin() + 2, delivered.end()), texts);
  EXPECT_EQ(client.state.load(), Link::Connected);
}

TEST_F(Session, FailedWriteEndsTheSession) {
  Greet();
  conn.failWrites = true;
  Serve(5);
  EXPECT_EQ(client.state.load(), Link::Connecting);
  EXPECT_TRUE(Delivered().empty());
}

}  // namespace
}  // namespace zavro
