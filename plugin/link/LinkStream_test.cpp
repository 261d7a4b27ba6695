// Live audio over a real socket with every thread of the plug-in running: an audio-like producer,
// the link thread, and the main thread. Checks invariants of what the app receives, never timing.

#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/audio/BlockStream.h"
#include "common/Json.h"
#include "plugin/audio/Seqlock.h"
#include "plugin/link/BridgeClient.h"
#include "plugin/testing/LinkTestApp.h"

namespace zavro {
namespace {

using namespace std::chrono_literals;
using Link = BridgeClient::Link;

// Left carries the stream position modulo 4096, right its negation: any lost, repeated or torn
// sample shows.
float Left(uint64_t pos) { return static_cast<float>(pos % 4096); }

// The audio callback's part in the hand-off: publishes the transport, and pushes blocks while the
// app streams (restarting the stream whenever the gate opens). Never locks or allocates.
class AudioThread {
 public:
  AudioThread(BridgeClient& client, BlockRing& ring, int framesPerCallback, std::chrono::microseconds period)
      : client_(client), stream_(&ring), n_(framesPerCallback), period_(period) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~AudioThread() {
    stop_.store(true);
    thread_.join();
  }
  Seqlock<Playhead> playhead;

 private:
  void Loop() {
    std::vector<double> left(static_cast<size_t>(n_)), right(static_cast<size_t>(n_));
    bool active = false;
    Playhead p;
    p.sampleRate = 48000;
    p.bpm = 120;
    p.ppq = 0;
    p.playing = true;
    while (!stop_.load()) {
      playhead.Store(p);
      if (client_.streaming.load()) {
        if (!active) stream_.Reset();
        active = true;
        const uint64_t pos = stream_.Position();
        for (int i = 0; i < n_; ++i) {
          left[static_cast<size_t>(i)] = Left(pos + static_cast<uint64_t>(i));
          right[static_cast<size_t>(i)] = -Left(pos + static_cast<uint64_t>(i));
        }
        const double* ch[2] = {left.data(), right.data()};
        stream_.Push(ch, 2, n_, p);
      } else {
        active = false;
      }
      p = Advanced(p, n_);
      std::this_thread::sleep_for(period_);
    }
  }

  BridgeClient& client_;
  BlockStream stream_;
  int n_;
  std::chrono::microseconds period_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct LiveLink : ::testing::Test {
  LiveLink() {
    BridgeClient::Options o;
    o.bridgeDir = bridge.dir();
    o.instanceId = "inst";
    client = std::make_unique<BridgeClient>(o);
    client->ring = &ring;
  }
  ~LiveLink() override { client->Stop(); }

  // Polls the main thread's queue until a "link" message with `state` arrives.
  bool WaitForLink(const char* state, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string m;
    while (std::chrono::steady_clock::now() < deadline) {
      while (client->Poll(m)) {
        const Json j = ParseJson(m);
        if (StringField(j, "t") == "link" && StringField(j, "state") == state) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  testing::TempBridge bridge;
  std::unique_ptr<testing::FakeApp> app = std::make_unique<testing::FakeApp>(bridge.dir());
  BlockRing ring{512};
  std::unique_ptr<BridgeClient> client;
};

struct AudioHeader {
  uint32_t frames;
  uint64_t streamFrame;
  uint32_t dropped;
  double sampleRate;
};

AudioHeader HeaderOf(const Frame& f) {
  AudioHeader h{};
  std::memcpy(&h.frames, f.payload.data() + 4, 4);
  std::memcpy(&h.streamFrame, f.payload.data() + 8, 8);
  std::memcpy(&h.sampleRate, f.payload.data() + 16, 8);
  std::memcpy(&h.dropped, f.payload.data() + 80, 4);
  return h;
}

// What the app hears equals what the producer pushed: positions follow each other (counting the
// frames the ring had to drop), and every sample is the one pushed for its position.
TEST_F(LiveLink, AudioArrivesWholeWithAllThreadsRunning) {
  AudioThread audio(*client, ring, 128, 1ms);
  client->SetPlayheadSource([&](Playhead& p) { return audio.playhead.Load(p); });
  client->Start();

  std::atomic<bool> appDone{false};
  std::vector<Frame> received;
  long playheads = 0;
  std::thread appThread([&] {
    auto peer = app->Accept(5000);
    ASSERT_NE(peer, nullptr);
    ASSERT_FALSE(peer->Handshake(bridge.key(), Json{{"printDir", bridge.dir()}}).is_null());
    peer->SendText(R"({"t":"live.state","state":"live"})");
    Json j;
    while (peer->audio.size() < 300 && peer->NextJson(j, 5000)) {
      if (StringField(j, "t") == "playhead") ++playheads;
    }
    peer->SendText(R"({"t":"live.state","state":"idle"})");
    received = std::move(peer->audio);
    appDone.store(true);
  });

  // The main thread's part: the idle loop.
  std::vector<std::string> messages;
  std::string m;
  for (int tick = 0; !appDone.load() && tick < 3000; ++tick) {
    client->liveSampleRate.exchange(48000);
    while (client->Poll(m)) messages.push_back(m);
    if (tick % 5 == 0) client->Send(R"({"t":"editor.ping"})");
    std::this_thread::sleep_for(5ms);
  }
  appThread.join();
  client->Stop();

  ASSERT_GE(received.size(), 300u);
  uint64_t expected = 0;
  for (size_t i = 0; i < received.size(); ++i) {
    const AudioHeader h = HeaderOf(received[i]);
    ASSERT_EQ(h.streamFrame, expected + h.dropped) << "block " << i;
    ASSERT_EQ(received[i].payload.size(), 88 + 8 * size_t{h.frames});
    for (uint32_t k = 0; k < h.frames; ++k) {
      float l, r;
      std::memcpy(&l, received[i].payload.data() + 88 + 8 * k, 4);
      std::memcpy(&r, received[i].payload.data() + 92 + 8 * k, 4);
      ASSERT_EQ(l, Left(h.streamFrame + k)) << "block " << i << " frame " << k;
      ASSERT_EQ(r, -Left(h.streamFrame + k));
    }
    EXPECT_EQ(h.sampleRate, 48000);
    expected = h.streamFrame + h.frames;
  }
  EXPECT_GT(playheads, 0);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], R"({"detail":"","state":"connected","t":"link"})");
  EXPECT_EQ(StringField(ParseJson(messages[1]), "t"), "welcome");
}

// An app that stops reading: the write fails after the time-out, the link reports "no-app", and
// the client comes back on its own.
TEST_F(LiveLink, StalledAppIsDroppedAndTheClientReconnects) {
  client->Start();
  auto peer = app->Accept(5000);
  ASSERT_NE(peer, nullptr);
  ASSERT_FALSE(peer->Handshake(bridge.key()).is_null());
  peer->SendText(R"({"t":"live.state","state":"live"})");
  ASSERT_TRUE(WaitForLink("connected"));
  {
    AudioThread audio(*client, ring, 512, 200us);  // much faster than real time
    ASSERT_TRUE(WaitForLink("no-app"));            // the peer never reads again
  }
  EXPECT_FALSE(client->streaming.load());
  auto again = app->Accept(10000);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->Handshake(bridge.key()).is_null());
  EXPECT_TRUE(WaitForLink("connected"));
}

// An app killed mid-stream leaves its socket file behind: "no-app" until it listens again, then
// a clean handshake.
TEST_F(LiveLink, KilledAppThenBack) {
  AudioThread audio(*client, ring, 128, 1ms);
  client->Start();
  {
    auto peer = app->Accept(5000);
    ASSERT_NE(peer, nullptr);
    ASSERT_FALSE(peer->Handshake(bridge.key()).is_null());
    peer->SendText(R"({"t":"live.state","state":"live"})");
    int blocks = 0;
    Frame f;
    while (blocks < 20 && peer->NextFrame(f, 5000)) blocks += f.type == kFrameAudio;
    ASSERT_EQ(blocks, 20);
    app.reset();  // the listener goes; the socket file stays, as after a crash
  }
  ASSERT_TRUE(WaitForLink("no-app"));
  std::this_thread::sleep_for(1500ms);  // at least one attempt finds nobody listening
  EXPECT_EQ(client->state.load(), Link::NoApp);
  EXPECT_FALSE(client->streaming.load());

  app = std::make_unique<testing::FakeApp>(bridge.dir());
  auto peer = app->Accept(10000);
  ASSERT_NE(peer, nullptr);
  EXPECT_FALSE(peer->Handshake(bridge.key()).is_null());
  EXPECT_TRUE(WaitForLink("connected"));
}

}  // namespace
}  // namespace zavro
