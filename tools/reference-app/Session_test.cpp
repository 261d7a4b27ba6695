#include "tools/reference-app/Session.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "plugin/link/Proof.h"
#include "common/RandomHex.h"
#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

using testing::TempDir;

using Clock = Session::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

bool IsLowerHex(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  return true;
}

ByteBuffer JsonFrame(const std::string& text) {
  ByteBuffer b;
  AppendJsonFrame(b, text);
  return b;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((tmp.File("inbox")).c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tmp.File("taken")).c_str(), 0700), 0);
    std::string reason;
    ASSERT_TRUE(recorder.Open(tmp.File("log.jsonl"), tmp.File("audio.wav"), reason)) << reason;
  }

  Session& Start(bool misbehaves = false) {
    Session::Setup setup;
    setup.options = &options;
    setup.key = key;
    setup.printDir = tmp.File("inbox");
    setup.misbehaves = misbehaves;
    session = std::make_unique<Session>(1, setup, recorder, inbox);
    session->Open(t0);
    return *session;
  }

  // Takes what the session wrote and splits it into frames.
  std::vector<Frame> Written() {
    std::vector<Frame> frames;
    FrameDecoder d;
    EXPECT_TRUE(d.Push(session->Outgoing().data(), session->Outgoing().size(), frames));
    EXPECT_EQ(d.Pending(), 0u);
    session->Outgoing().clear();
    return frames;
  }
  ByteBuffer Raw() {
    ByteBuffer b;
    b.swap(session->Outgoing());
    return b;
  }
  std::vector<Json> Messages() {
    std::vector<Json> out;
    for (const Frame& f : Written()) {
      EXPECT_EQ(f.type, kFrameJson);
      out.push_back(ParseJson(f.payload));
    }
    return out;
  }

  void Receive(const ByteBuffer& bytes, Clock::time_point at) { session->Receive(bytes.data(), bytes.size(), at); }
  void ReceiveJson(const Json& message, Clock::time_point at = {}) {
    Receive(JsonFrame(DumpJson(message)), at == Clock::time_point{} ? t0 : at);
  }

  Json Hello(const std::string& serverNonce, const std::string& proofKey) {
    return Json{{"t", "hello"},          {"v", 1},
                {"minor", 1},            {"instanceId", "inst"},
                {"clientNonce", clientNonce},
                {"proof", ClientProof(proofKey, serverNonce, clientNonce, "inst")},
                {"plugin", {{"version", "0.1.0"}, {"format", "VST3"}}},
                {"host", {{"name", "Test Host"}, {"version", "1"}}},
                {"sampleRate", 48000},   {"channels", 2}};
  }

  // Open, answer the challenge correctly and return the messages after the hello.
  std::vector<Json> Greet(bool misbehaves = false) {
    Start(misbehaves);
    const std::vector<Json> challenge = Messages();
    EXPECT_EQ(challenge.size(), 1u);
    nonce = StringField(challenge.at(0), "nonce");
    ReceiveJson(Hello(nonce, key));
    return Messages();
  }

  std::string Log() {
    recorder.Flush();
    std::ifstream f(tmp.File("log.jsonl"));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  TempDir tmp;
  Options options;
  const std::string key = RandomHex32();
  const std::string clientNonce = RandomHex32();
  std::string nonce;
  const Clock::time_point t0 = Clock::now();
  Recorder recorder{t0};
  PrintInbox inbox{tmp.File("inbox"), tmp.File("taken")};
  std::unique_ptr<Session> session;
};

TEST_F(SessionTest, ChallengeHelloWelcomeAndLiveRequest) {
  Start();
  const std::vector<Json> challenge = Messages();
  ASSERT_EQ(challenge.size(), 1u);
  EXPECT_EQ(challenge[0]["t"], "challenge");
  EXPECT_EQ(challenge[0]["v"], 1);
  nonce = StringField(challenge[0], "nonce");
  EXPECT_EQ(nonce.size(), 64u);
  EXPECT_TRUE(IsLowerHex(nonce));

  ReceiveJson(Hello(nonce, key));
  const std::vector<Json> after = Messages();
  ASSERT_EQ(after.size(), 2u);
  const Json& welcome = after[0];
  EXPECT_EQ(welcome["t"], "welcome");
  EXPECT_TRUE(ConstantTimeEquals(StringField(welcome, "serverProof"), ServerProof(key, nonce, clientNonce)));
  EXPECT_EQ(welcome["printDir"], tmp.File("inbox"));
  EXPECT_EQ(welcome["account"]["signedIn"], true);
  EXPECT_TRUE(welcome["features"].is_object());
  EXPECT_EQ(after[1], Json({{"t", "live.request"}}));
  EXPECT_TRUE(session->Authenticated());
  EXPECT_FALSE(session->Closing());
  EXPECT_EQ(session->Record()["hello"]["instanceId"], "inst");
}

TEST_F(SessionTest, SignedOutAndNoLiveRequest) {
  options.askLive = false;
  options.signedIn = false;
  const std::vector<Json> after = Greet();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["account"], Json({{"signedIn", false}, {"label", nullptr}}));
}

TEST_F(SessionTest, ExtraMessagesFollowTheWelcomeAsWritten) {
  options.extraMessages = {"{\"t\":\"account\",\"signedIn\":false,\"label\":null}", "{\"t\":\"x.y\" }"};
  const std::vector<Frame> frames = [&] {
    Start();
    nonce = StringField(Messages().at(0), "nonce");
    ReceiveJson(Hello(nonce, key));
    return Written();
  }();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(ParseJson(frames[1].payload)["t"], "live.request");
  EXPECT_EQ(frames[2].payload, options.extraMessages[0]);
  EXPECT_EQ(frames[3].payload, options.extraMessages[1]);
}

TEST_F(SessionTest, WrongClientProofIsRefusedAndClosed) {
  Start();
  nonce = StringField(Messages().at(0), "nonce");
  ReceiveJson(Hello(nonce, RandomHex32()));
  const std::vector<Json> after = Messages();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["t"], "error");
  EXPECT_TRUE(HasString(after[0], "message"));
  EXPECT_TRUE(session->Closing());
  EXPECT_FALSE(session->Authenticated());
  EXPECT_EQ(session->Record()["outcome"], "refused or left without a welcome");
}

TEST_F(SessionTest, TheKeyNeverReachesTheLog) {
  Greet();
  ReceiveJson({{"t", "playhead"}, {"ppq", 1.0}});
  const std::string log = Log();
  EXPECT_NE(log.find("\"t\":\"welcome\""), std::string::npos);
  EXPECT_EQ(log.find(key), std::string::npos);
}

// --- Deliberate faults of the handshake: the bytes each one promises. ---

struct HandshakeFault {
  Misbehaviour kind;
  // Checks the challenge-stage messages and the messages after a correct hello.
  void (*check)(const std::vector<Json>& greeting, const std::vector<Json>& afterHello, const std::string& key,
                const std::string& clientNonce);
};

TEST_F(SessionTest, HandshakeFaults) {
  const HandshakeFault faults[] = {
      {Misbehaviour::Version,
       [](const std::vector<Json>& g, const std::vector<Json>&, const std::string&, const std::string&) {
         ASSERT_EQ(g.size(), 1u);
         EXPECT_EQ(g[0]["v"], 2);
         EXPECT_EQ(StringField(g[0], "nonce").size(), 64u);
       }},
      {Misbehaviour::NoVersion,
       [](const std::vector<Json>& g, const std::vector<Json>&, const std::string&, const std::string&) {
         ASSERT_EQ(g.size(), 1u);
         EXPECT_FALSE(g[0].contains("v"));
         EXPECT_EQ(g[0]["t"], "challenge");
       }},
      {Misbehaviour::ShortNonce,
       [](const std::vector<Json>& g, const std::vector<Json>&, const std::string&, const std::string&) {
         ASSERT_EQ(g.size(), 1u);
         EXPECT_EQ(g[0]["v"], 1);
         EXPECT_EQ(StringField(g[0], "nonce").size(), 63u);
       }},
      {Misbehaviour::WrongProof,
       [](const std::vector<Json>& g, const std::vector<Json>& a, const std::string& key, const std::string& cn) {
         ASSERT_FALSE(a.empty());
         const std::string proof = StringField(a[0], "serverProof");
         EXPECT_EQ(proof.size(), 64u);
         EXPECT_TRUE(IsLowerHex(proof));
         EXPECT_NE(proof, ServerProof(key, StringField(g[0], "nonce"), cn));
       }},
      {Misbehaviour::UpperProof,
       [](const std::vector<Json>& g, const std::vector<Json>& a, const std::string& key, const std::string& cn) {
         ASSERT_FALSE(a.empty());
         std::string upper = ServerProof(key, StringField(g[0], "nonce"), cn);
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         EXPECT_EQ(a[0]["serverProof"], upper);
         EXPECT_NE(a[0]["serverProof"], ServerProof(key, StringField(g[0], "nonce"), cn));
       }},
      {Misbehaviour::Error,
       [](const std::vector<Json>&, const std::vector<Json>& a, const std::string&, const std::string&) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0], Json({{"t", "error"}, {"message", "Go away."}}));
       }},
      {Misbehaviour::ErrorNoMessage,
       [](const std::vector<Json>&, const std::vector<Json>& a, const std::string&, const std::string&) {
         ASSERT_EQ(a.size(), 1u);
         EXPECT_EQ(a[0], Json({{"t", "error"}}));
       }},
      {Misbehaviour::NoWelcome,
       [](const std::vector<Json>& g, const std::vector<Json>& a, const std::string&, const std::string&) {
         EXPECT_EQ(g.size(), 1u);
         EXPECT_TRUE(a.empty());
       }},
      {Misbehaviour::WelcomeEarly,
       [](const std::vector<Json>& g, const std::vector<Json>&, const std::string&, const std::string&) {
         ASSERT_EQ(g.size(), 1u);
         EXPECT_EQ(g[0]["t"], "welcome");
       }},
      {Misbehaviour::DoubleChallenge,
       [](const std::vector<Json>& g, const std::vector<Json>&, const std::string&, const std::string&) {
         ASSERT_EQ(g.size(), 2u);
         EXPECT_EQ(g[0]["t"], "challenge");
         EXPECT_EQ(g[1], g[0]);
       }},
  };
  options.errorMessage = "Go away.";
  for (const HandshakeFault& f : faults) {
    SCOPED_TRACE(MisbehaviourName(f.kind));
    options.misbehave = f.kind;
    Start(true);
    const std::vector<Json> greeting = Messages();
    ASSERT_FALSE(greeting.empty());
    ReceiveJson(Hello(StringField(greeting[0], "nonce"), key));
    f.check(greeting, Messages(), key, clientNonce);
  }
}

TEST_F(SessionTest, ErrorFaultsCloseAfterSending) {
  for (Misbehaviour m : {Misbehaviour::Error, Misbehaviour::ErrorNoMessage}) {
    options.misbehave = m;
    Start(true);
    nonce = StringField(Messages().at(0), "nonce");
    ReceiveJson(Hello(nonce, key));
    EXPECT_TRUE(session->Closing()) << MisbehaviourName(m);
  }
}

TEST_F(SessionTest, SilentWritesNothingAndKeepsListening) {
  options.misbehave = Misbehaviour::Silent;
  Start(true);
  EXPECT_TRUE(Raw().empty());
  ReceiveJson({{"t", "hello"}});
  session->Tick(t0 + seconds(4));
  EXPECT_TRUE(Raw().empty());
  EXPECT_FALSE(session->Closing());
}

TEST_F(SessionTest, HandshakePhaseFramingFaultsReplaceTheChallenge) {
  options.phase = Phase::Handshake;
  options.badLength = 4194305;  // 0x400001
  const struct {
    Misbehaviour kind;
    ByteBuffer bytes;
  } cases[] = {
      {Misbehaviour::BadLength, {0x01, 0x00, 0x40, 0x00, 0x01}},
      {Misbehaviour::NonObject, JsonFrame("[1,2,3]")},
  };
  for (const auto& c : cases) {
    options.misbehave = c.kind;
    Start(true);
    EXPECT_EQ(Raw(), c.bytes) << MisbehaviourName(c.kind);
    EXPECT_FALSE(session->Closing());
  }
}

TEST_F(SessionTest, GarbageFramesComeBeforeANormalChallenge) {
  options.misbehave = Misbehaviour::Garbage;
  options.phase = Phase::Handshake;
  Start(true);
  const std::vector<Frame> frames = Written();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].type, kFrameAudio);
  EXPECT_EQ(frames[0].payload, std::string(16, '\xA5'));
  EXPECT_EQ(frames[1].type, 9);
  EXPECT_EQ(frames[1].payload, "garbage");
  EXPECT_EQ(frames[2].type, kFrameJson);
  EXPECT_EQ(ParseJson(frames[2].payload)["t"], "challenge");
}

TEST_F(SessionTest, HandshakeDropClosesOnTheHello) {
  options.misbehave = Misbehaviour::Drop;
  options.phase = Phase::Handshake;
  Start(true);
  nonce = StringField(Messages().at(0), "nonce");
  ReceiveJson(Hello(nonce, key));
  EXPECT_TRUE(Raw().empty());
  EXPECT_TRUE(session->Closing());
}

// --- Deliberate faults after the welcome. ---

TEST_F(SessionTest, SteadyFaultsWaitForTheirMessageCount) {
  options.askLive = false;
  options.afterMessages = 2;
  options.badLength = 0;
  const struct {
    Misbehaviour kind;
    ByteBuffer bytes;
  } cases[] = {
      {Misbehaviour::BadLength, {0x00, 0x00, 0x00, 0x00, 0x01}},
      {Misbehaviour::NonObject, JsonFrame("{\"t\":5}")},
  };
  options.jsonText = "{\"t\":5}";
  for (const auto& c : cases) {
    SCOPED_TRACE(MisbehaviourName(c.kind));
    options.misbehave = c.kind;
    Greet(true);
    ReceiveJson({{"t", "playhead"}});
    EXPECT_TRUE(Raw().empty());
    ReceiveJson({{"t", "playhead"}});
    EXPECT_EQ(Raw(), c.bytes);
    ReceiveJson({{"t", "playhead"}});
    EXPECT_TRUE(Raw().empty());  // once per connection
  }
}

TEST_F(SessionTest, SteadyFaultsNeverShareTheWelcomesWrite) {
  options.askLive = false;
  options.misbehave = Misbehaviour::BadLength;
  Greet(true);  // nothing but the welcome was written
  session->Tick(t0 + milliseconds(200));
  EXPECT_TRUE(Raw().empty());
  session->Tick(t0 + milliseconds(300));  // the plug-in said nothing: a moment later
  EXPECT_EQ(Raw().size(), 5u);

  Greet(true);
  ReceiveJson({{"t", "playhead"}}, t0 + milliseconds(1));  // or as soon as it has said something
  EXPECT_EQ(Raw().size(), 5u);
}

TEST_F(SessionTest, SteadyFaultsWaitForTheirTime) {
  options.askLive = false;
  options.afterSeconds = 2;
  options.misbehave = Misbehaviour::Drop;
  Greet(true);
  session->Tick(t0 + milliseconds(1900));
  EXPECT_FALSE(session->Closing());
  session->Tick(t0 + milliseconds(2100));
  EXPECT_TRUE(session->Closing());
}

TEST_F(SessionTest, StopReadingIgnoresEverythingAfterwards) {
  options.misbehave = Misbehaviour::StopReading;
  options.afterMessages = 1;
  Greet(true);
  EXPECT_TRUE(session->Reading());
  ReceiveJson({{"t", "live.start"}});
  EXPECT_FALSE(session->Reading());
  Messages();
  ReceiveJson({{"t", "live.start"}});
  EXPECT_TRUE(Raw().empty());
  EXPECT_FALSE(session->Closing());
}

TEST_F(SessionTest, SteadyGarbageThenBusinessAsUsual) {
  options.misbehave = Misbehaviour::Garbage;
  options.askLive = false;
  const std::vector<Json> afterHello = [&] {
    Start(true);
    nonce = StringField(Messages().at(0), "nonce");
    ReceiveJson(Hello(nonce, key));
    session->Tick(t0 + seconds(1));
    std::vector<Json> json;
    std::vector<int> types;
    for (const Frame& f : Written()) {
      types.push_back(f.type);
      if (f.type == kFrameJson) json.push_back(ParseJson(f.payload));
    }
    EXPECT_EQ(types, (std::vector<int>{kFrameJson, kFrameAudio, 9}));
    return json;
  }();
  EXPECT_EQ(afterHello.at(0)["t"], "welcome");
  ReceiveJson({{"t", "live.start"}});
  EXPECT_EQ(Messages().at(0)["t"], "live.state");
}

TEST_F(SessionTest, ConnectionsBeyondTheCountBehave) {
  options.misbehave = Misbehaviour::Version;
  Start(false);
  EXPECT_EQ(Messages().at(0)["v"], 1);
}

// --- The steady conversation. ---

TEST_F(SessionTest, LiveStartAndStopAreAnswered) {
  Greet();
  ReceiveJson(ParseJson(LiveStartJson(48000, 2)));
  EXPECT_EQ(Messages(), (std::vector<Json>{{{"t", "live.state"}, {"state", "live"}}}));
  ReceiveJson({{"t", "live.stop"}});
  EXPECT_EQ(Messages(), (std::vector<Json>{{{"t", "live.state"}, {"state", "idle"}}}));
  options.liveAnswer = "none";
  ReceiveJson(ParseJson(LiveStartJson(48000, 2)));
  EXPECT_TRUE(Raw().empty());
}

TEST_F(SessionTest, RequestsGetCannedAnswersAndOtherMessagesNone) {
  Greet();
  ReceiveJson({{"t", "songs.list"}, {"requestId", 3}});
  ReceiveJson({{"t", "playhead"}, {"ppq", 4.0}});
  ReceiveJson({{"t", "live.mark"}, {"kind", "bounce-this"}});
  ReceiveJson({{"t", "open"}, {"what", "app"}});
  const std::vector<Json> replies = Messages();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["t"], "songs.list.result");
  EXPECT_EQ(replies[0]["requestId"], 3);
  EXPECT_EQ(replies[1]["t"], "open.result");
}

TEST_F(SessionTest, AudioIsRecordedAndTheAppCanStopTheStream) {
  options.stopLiveAfterFrames = 2;
  Greet();
  ByteBuffer bytes;
  for (int i = 0; i < 3; ++i) AppendAudioFrame(bytes, CountingBlock(512u * i, 512, 0));
  Receive(bytes, t0);
  EXPECT_EQ(Messages(), (std::vector<Json>{{{"t", "live.state"}, {"state", "idle"}}}));
  EXPECT_EQ(recorder.AudioBlocks(), 3u);
  EXPECT_EQ(session->Record()["audioFrames"], 3);
  EXPECT_EQ(recorder.Summary()["audio"]["contiguous"], true);
}

TEST_F(SessionTest, PrintsAreTakenOrRefused) {
  const std::string name = "ZAVRO Print 2025-01-01 000000 0123abcd.wav";
  std::string wav = "RIFF....WAVE";
  wav.resize(58 + 8 * 10);
  std::ofstream(tmp.File("inbox/" + name), std::ios::binary) << wav;
  Greet();
  ReceiveJson({{"t", "print.ready"}, {"printId", "0123abcd00000000"}, {"file", name}, {"frames", 10}});
  const std::vector<Json> accepted = Messages();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0]["t"], "print.accepted");
  EXPECT_EQ(accepted[0]["printId"], "0123abcd00000000");
  EXPECT_TRUE(HasString(accepted[0], "message"));
  std::ifstream taken(tmp.File("taken/" + name));
  EXPECT_TRUE(taken.good());

  ReceiveJson({{"t", "print.ready"}, {"printId", "ffff"}, {"file", name}, {"frames", 10}});
  const std::vector<Json> rejected = Messages();
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0]["t"], "print.rejected");
  EXPECT_EQ(rejected[0]["reason"], "ZAVRO couldn't find the print in its folder.");
  EXPECT_EQ(recorder.Prints(), 2u);
}

TEST_F(SessionTest, RejectPrintsRefusesEvenAGoodPrint) {
  options.rejectPrints = true;
  Greet();
  ReceiveJson({{"t", "print.ready"}, {"printId", "1"}, {"file", "ZAVRO Print x.wav"}});
  EXPECT_EQ(Messages().at(0)["t"], "print.rejected");
}

// --- What the plug-in must not do. ---

TEST_F(SessionTest, ProtocolErrorsOfThePlugInCloseTheConnection) {
  const struct {
    const char* name;
    bool afterWelcome;
    ByteBuffer bytes;
  } cases[] = {
      {"array", true, JsonFrame("[1]")},
      {"invalid JSON", true, JsonFrame("{\"t\":")},
      {"no t", true, JsonFrame("{\"x\":1}")},
      {"numeric t", false, JsonFrame("{\"t\":1}")},
      {"length 0", true, {0, 0, 0, 0}},
      {"length too big", false, {0x01, 0x00, 0x40, 0x00, 0x01}},
      {"playhead before the hello", false, JsonFrame("{\"t\":\"playhead\"}")},
  };
  for (const auto& c : cases) {
    if (c.afterWelcome) Greet();
    else Start();
    Raw();
    Receive(c.bytes, t0);
    EXPECT_TRUE(session->Closing()) << c.name;
  }
}

TEST_F(SessionTest, OtherFramesAreIgnoredInBothPhases) {
  Start();
  nonce = StringField(Messages().at(0), "nonce");
  ByteBuffer bytes;
  AppendFrame(bytes, 7, "x", 1);
  AppendAudioFrame(bytes, CountingBlock(0, 4, 0));
  Receive(bytes, t0);
  EXPECT_FALSE(session->Closing());
  ReceiveJson(Hello(nonce, key));
  EXPECT_EQ(Messages().at(0)["t"], "welcome");
  bytes.clear();
  AppendFrame(bytes, 7, "x", 1);
  Receive(bytes, t0);
  EXPECT_FALSE(session->Closing());
  EXPECT_EQ(recorder.AudioBlocks(), 0u);  // audio counts only once authenticated
}

TEST_F(SessionTest, AConnectionStuckInTheHandshakeIsClosedAfterTenSeconds) {
  Start();
  session->Tick(t0 + seconds(9));
  EXPECT_FALSE(session->Closing());
  session->Tick(t0 + seconds(11));
  EXPECT_TRUE(session->Closing());
}

TEST_F(SessionTest, SplitBytesAreReassembled) {
  Start();
  nonce = StringField(Messages().at(0), "nonce");
  const ByteBuffer hello = JsonFrame(DumpJson(Hello(nonce, key)));
  for (size_t i = 0; i < hello.size(); ++i) session->Receive(&hello[i], 1, t0);
  EXPECT_EQ(Messages().at(0)["t"], "welcome");
}

}  // namespace
}  // namespace zavro::refapp
