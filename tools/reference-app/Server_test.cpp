#include "tools/reference-app/Server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/link/Frame.h"
#include "common/testing/TempDir.h"
#include "tools/reference-app/TestClient.h"

namespace zavro::refapp {
namespace {

using testing::TempDir;

std::vector<Json> LogLines(const std::string& path) {
  std::vector<Json> lines;
  std::istringstream in(testing::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(ParseJson(line));
  return lines;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// A server on a temporary bridge folder, run on its own thread like the program runs it.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() {
    options.bridgeDir = tmp.File("bridge");
    options.outDir = tmp.File("out");
  }
  ~ServerTest() override { Stop(); }

  void Start() {
    server = std::make_unique<Server>(options);
    std::string reason;
    ASSERT_TRUE(server->Setup(reason)) << reason;
    thread = std::thread([this] { exitReason = server->Run(); });
  }
  // Waits for the server to end by itself (an exit option) or stops it.
  void Join() {
    if (thread.joinable()) thread.join();
  }
  void Stop() {
    if (server) server->RequestStop();
    Join();
  }
  Json Summary() { return ParseJson(testing::ReadFile(tmp.File("out/summary.json"))); }

  TempDir tmp;
  Options options;
  std::unique_ptr<Server> server;
  std::thread thread;
  std::string exitReason;
};

TEST_F(ServerTest, SetsUpThePrivateBridgeFolderKeyAndSocket) {
  Start();
  EXPECT_EQ(ModeOf(tmp.File("bridge")) & 0777, 0700u);
  EXPECT_TRUE(S_ISREG(ModeOf(tmp.File("bridge/token"))));
  EXPECT_EQ(ModeOf(tmp.File("bridge/token")) & 0777, 0600u);
  const std::string token = testing::ReadFile(tmp.File("bridge/token"));
  ASSERT_EQ(token.size(), 65u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_EQ(token[64], '\n');
  EXPECT_TRUE(S_ISSOCK(ModeOf(tmp.File("bridge/bridge.sock"))));
  EXPECT_EQ(ModeOf(tmp.File("out/print-inbox")) & 0777, 0700u);

  const Json ready = server->ReadyInfo();
  EXPECT_EQ(ready["event"], "ready");
  EXPECT_EQ(ready["socket"], tmp.File("bridge/bridge.sock"));
  EXPECT_EQ(ready["printDir"], tmp.File("out/print-inbox"));
  EXPECT_EQ(testing::ReadFile(ready["log"].get<std::string>()).find(token.substr(0, 64)), std::string::npos);

  Stop();
  EXPECT_EQ(exitReason, "stopped");
  EXPECT_NE(access((tmp.File("bridge/bridge.sock")).c_str(), F_OK), 0);  // removed at exit
  EXPECT_EQ(testing::ReadFile(tmp.File("bridge/token")), token);                        // the key file stays
  EXPECT_EQ(Summary()["exitReason"], "stopped");
}

TEST_F(ServerTest, EveryStartWritesAFreshKey) {
  Start();
  const std::string first = testing::ReadFile(tmp.File("bridge/token"));
  Stop();
  Start();
  EXPECT_NE(testing::ReadFile(tmp.File("bridge/token")), first);
}

TEST_F(ServerTest, LiveAudioArrivesBitForBitWithItsStamps) {
  Start();
  TestClient c;
  ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  Json welcome, m;
  ASSERT_TRUE(c.Handshake(welcome));
  EXPECT_EQ(ModeOf(StringField(welcome, "printDir")) & 0777, 0700u);
  ASSERT_TRUE(c.NextOfType("live.request", m));
  ASSERT_TRUE(c.SendBytes([] {
    ByteBuffer b;
    AppendJsonFrame(b, LiveStartJson(48000, 2));
    return b;
  }()));
  ASSERT_TRUE(c.NextOfType("live.state", m));
  EXPECT_EQ(m["state"], "live");

  std::string expected;
  uint64_t position = 0;
  for (int i = 0; i < 40; ++i) {
    const int frames = i % 3 == 2 ? 276 : 512;
    const AudioBlock b = CountingBlock(position, frames, static_cast<float>(i * 10000));
    expected.append(reinterpret_cast<const char*>(b.samples), 8u * frames);
    ASSERT_TRUE(c.SendAudio(b));
    position += frames;
    if (i % 10 == 0) {
      ASSERT_TRUE(c.SendJson({{"t", "playhead"}, {"ppq", b.playhead.ppq}, {"playing", true}}));
    }
  }
  // One connection keeps its order: once this is answered, everything before it was handled.
  ASSERT_TRUE(c.SendJson({{"t", "songs.list"}}));
  ASSERT_TRUE(c.NextOfType("songs.list.result", m));
  Stop();

  const Json s = Summary();
  EXPECT_EQ(s["audio"]["blocks"], 40);
  EXPECT_EQ(s["audio"]["frames"], position);
  EXPECT_EQ(s["audio"]["contiguous"], true);
  EXPECT_EQ(s["audio"]["streams"], 1);
  EXPECT_EQ(s["playhead"]["messages"], 4);
  EXPECT_EQ(s["live"]["lastStart"]["sampleRate"], 48000);
  EXPECT_EQ(s["connections"], 1);
  EXPECT_EQ(s["authenticated"], 1);

  const std::string wav = testing::ReadFile(tmp.File("out/received.wav"));
  ASSERT_EQ(wav.size(), 58 + expected.size());
  EXPECT_TRUE(wav.compare(58, std::string::npos, expected) == 0);

  uint64_t next = 0;
  int audioLines = 0;
  for (const Json& line : LogLines(tmp.File("out/messages.jsonl"))) {
    if (line["kind"] != "audio") continue;
    ++audioLines;
    EXPECT_EQ(line["audio"]["streamFrame"], next);
    EXPECT_EQ(line["wavFrame"], next);
    EXPECT_EQ(line["audio"]["samplePos"], static_cast<double>(next));
    EXPECT_EQ(line["audio"]["bpm"], 120.0);
    next += line["audio"]["frames"].get<uint64_t>();
  }
  EXPECT_EQ(audioLines, 40);
}

TEST_F(ServerTest, ServesSeveralPlugInsAtOnce) {
  options.exitAfterSessions = 3;
  Start();
  TestClient clients[3];
  for (TestClient& c : clients) ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  for (int i = 0; i < 3; ++i) {
    Json welcome;
    ASSERT_TRUE(clients[i].Handshake(welcome, "instance-" + std::to_string(i)));
  }
  for (TestClient& c : clients) c.Close();
  Join();
  EXPECT_EQ(exitReason, "sessions");
  const Json s = Summary();
  EXPECT_EQ(s["connections"], 3);
  EXPECT_EQ(s["authenticated"], 3);
  ASSERT_EQ(s["sessions"].size(), 3u);
  for (const Json& session : s["sessions"]) {
    EXPECT_EQ(session["end"], "closed by the plug-in");
    EXPECT_EQ(session["outcome"], "authenticated");
  }
}

TEST_F(ServerTest, ExitsAfterTheAudioFramesAsked) {
  options.exitAfterFrames = 5;
  Start();
  TestClient c;
  ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  Json welcome;
  ASSERT_TRUE(c.Handshake(welcome));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(c.SendAudio(CountingBlock(512u * i, 512, 0)));
  ASSERT_TRUE(c.WaitClosed());
  Join();
  EXPECT_EQ(exitReason, "frames");
  EXPECT_EQ(Summary()["audio"]["blocks"], 5);
}

TEST_F(ServerTest, APrintIsTakenThroughTheLink) {
  options.exitAfterPrints = 1;
  Start();
  TestClient c;
  ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  Json welcome, m;
  ASSERT_TRUE(c.Handshake(welcome));
  const std::string name = "ZAVRO Print 2025-01-01 000000 Test 01234567.wav";
  std::string wav = "RIFF....WAVE";
  wav.resize(58 + 8 * 4, '\x01');
  std::ofstream(StringField(welcome, "printDir") + "/" + name, std::ios::binary) << wav;
  ASSERT_TRUE(c.SendJson({{"t", "print.ready"}, {"printId", "0123456789abcdef"}, {"file", name}, {"frames", 4}}));
  ASSERT_TRUE(c.NextOfType("print.accepted", m));
  EXPECT_EQ(m["printId"], "0123456789abcdef");
  Join();
  EXPECT_EQ(exitReason, "prints");
  EXPECT_EQ(testing::ReadFile(tmp.File("out/prints/" + name)), wav);
  EXPECT_EQ(Summary()["prints"]["taken"][0]["file"], name);
}

TEST_F(ServerTest, StopReadingLeavesThePlugInsWritesStuck) {
  options.misbehave = Misbehaviour::StopReading;
  options.afterMessages = 1;
  options.exitAfterSessions = 1;
  Start();
  TestClient c;
  ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  Json welcome;
  ASSERT_TRUE(c.Handshake(welcome));
  ASSERT_TRUE(c.SendJson({{"t", "playhead"}}));
  // Fill every buffer between the two ends; with the app reading nothing they stay full.
  ByteBuffer block;
  AppendAudioFrame(block, CountingBlock(0, 512, 0));
  size_t stuckAt = 0;
  for (int i = 0; i < 100000 && stuckAt == 0; ++i) {
    const ssize_t n = send(c.Fd(), block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) stuckAt = static_cast<size_t>(i) + 1;
  }
  ASSERT_NE(stuckAt, 0u);
  pollfd p{c.Fd(), POLLOUT, 0};
  EXPECT_EQ(poll(&p, 1, 300), 0);  // still full: nobody drains it
  c.Close();
  Join();  // the app notices the hang-up without reading
  EXPECT_EQ(Summary()["sessions"][0]["end"], "closed by the plug-in");
}

TEST_F(ServerTest, DropClosesAfterTheMessagesAsked) {
  options.misbehave = Misbehaviour::Drop;
  options.afterMessages = 2;
  options.misbehaveCount = 1;
  Start();
  TestClient first;
  ASSERT_TRUE(first.Connect(tmp.File("bridge")));
  Json welcome;
  ASSERT_TRUE(first.Handshake(welcome));
  ASSERT_TRUE(first.SendJson({{"t", "playhead"}}));
  ASSERT_TRUE(first.SendJson({{"t", "playhead"}}));
  EXPECT_TRUE(first.WaitClosed());

  // Only the first connection misbehaves: the next one stays.
  TestClient second;
  ASSERT_TRUE(second.Connect(tmp.File("bridge")));
  ASSERT_TRUE(second.Handshake(welcome));
  ASSERT_TRUE(second.SendJson({{"t", "playhead"}}));
  ASSERT_TRUE(second.SendJson({{"t", "playhead"}}));
  ASSERT_TRUE(second.SendJson({{"t", "songs.list"}}));
  Json m;
  EXPECT_TRUE(second.NextOfType("songs.list.result", m));
}

TEST_F(ServerTest, HandshakeBadLengthBytesOnTheWire) {
  options.misbehave = Misbehaviour::BadLength;
  options.phase = Phase::Handshake;
  options.badLength = 0x01020304;
  Start();
  TestClient c;
  ASSERT_TRUE(c.Connect(tmp.File("bridge")));
  ByteBuffer bytes;
  ASSERT_TRUE(c.ReadRaw(5, bytes));
  EXPECT_EQ(bytes, (ByteBuffer{0x04, 0x03, 0x02, 0x01, 0x01}));
}

}  // namespace
}  // namespace zavro::refapp
