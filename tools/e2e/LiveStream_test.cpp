// Live audio end to end: the headless host plays a known signal through the real bundle, the
// plug-in's link thread streams it over the real socket, and the reference app's records (its
// message log and received.wav) are compared with what the host fed in.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "tools/e2e/E2eRig.h"
#include "tools/headless-host/AudioRun.h"

namespace zavro::e2e {
namespace {


uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint64_t U64(const Json& o, const char* key) {
  const Json v = AnyField(o, key);
  return v.is_number_unsigned() ? v.get<uint64_t>() : ~uint64_t{0};
}

// An endless playing transport at real-time pace, on a thread of its own.
host::RunOptions RealtimeRun() {
  host::RunOptions run;
  run.blockSize = 512;
  run.blocks = int64_t{1} << 40;
  run.realtime = true;
  run.countAllocations = false;
  run.signal = host::Signal::Tone(kRate);
  run.transport = {host::TransportEvent{0, host::TransportEvent::Kind::Play, 0, 0}};
  return run;
}

// The audio entries cut into streams: a block at stream frame 0 starts a new one.
std::vector<std::vector<Json>> Streams(const std::vector<Json>& entries) {
  std::vector<std::vector<Json>> streams;
  for (const Json& e : entries) {
    if (U64(e["audio"], "streamFrame") == 0 || streams.empty()) streams.emplace_back();
    streams.back().push_back(e);
  }
  return streams;
}

// Every stream starts at frame 0 with a discontinuity and continues without a gap or a drop.
void ExpectContiguous(const std::vector<Json>& stream) {
  uint64_t next = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    const Json& a = stream[i]["audio"];
    ASSERT_EQ(U64(a, "streamFrame"), next) << "block " << i;
    EXPECT_EQ(U64(a, "dropped"), 0u) << "block " << i;
    EXPECT_EQ(U64(a, "channels"), 2u);
    if (i == 0) {
      EXPECT_TRUE(BoolField(a, "discontinuity")) << "a stream's first block is marked";
    }
    next += U64(a, "frames");
  }
}

// The received samples of `entries` equal the host's input bit for bit. The transport played from
// position 0 without jumps, so a block's samplePos is the host frame of its first sample.
void ExpectSamplesEqualInput(const App& app, const std::vector<Json>& entries) {
  int channels = 0;
  const std::vector<float> wav = app.ReceivedSamples(channels);
  ASSERT_EQ(channels, 2);
  const host::Signal signal = host::Signal::Tone(kRate);
  uint64_t compared = 0, mismatched = 0;
  for (const Json& e : entries) {
    const uint64_t wavFrame = U64(e, "wavFrame");
    const uint64_t frames = U64(e["audio"], "frames");
    const double samplePos = Num(e["audio"], "samplePos");
    ASSERT_TRUE(std::isfinite(samplePos));
    ASSERT_LE((wavFrame + frames) * 2, wav.size());
    for (uint64_t i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        const float in = static_cast<float>(signal.At(c, static_cast<int64_t>(samplePos) + static_cast<int64_t>(i)));
        mismatched += Bits(wav[(wavFrame + i) * 2 + c]) != Bits(in) ? 1 : 0;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0u);
  EXPECT_EQ(mismatched, 0u) << "of " << compared << " samples";
}

// `want` appears in `history` in this order (other entries may come between).
bool Follows(const std::vector<std::string>& history, const std::vector<std::string>& want) {
  size_t k = 0;
  for (const std::string& h : history) {
    if (k < want.size() && h == want[k]) ++k;
  }
  return k == want.size();
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " > ") + x;
  return s;
}

class LiveStream : public ::testing::Test {
 protected:
  void OpenPlugin(int maxBlock) {
    std::string error;
    ASSERT_TRUE(plugin.Open(maxBlock, error)) << error;
  }
  static void StartApp(App& app) {
    std::string error;
    ASSERT_TRUE(app.Start(error)) << error;
  }
  void WaitLive() {
    ASSERT_TRUE(WaitFor(60, [&] { return plugin.View().LiveState() == "live"; }))
        << "live state: " << plugin.View().LiveState() << ", link: " << plugin.View().LinkTrace();
  }
  // This plug-in's welcomed connections to `app` (found by the host name of its hello), once at
  // least `atLeast` of them are in the app's log, which is flushed every 200 ms.
  std::set<int64_t> Conns(const App& app, size_t atLeast = 1) const {
    std::set<int64_t> conns;
    EXPECT_TRUE(WaitFor(60, [&] { return (conns = app.ConnectionsOf(plugin.HostName())).size() >= atLeast; }))
        << conns.size() << " connection(s) of \"" << plugin.HostName() << "\" in the app's log";
    return conns;
  }

  Plugin plugin;
};

// A host block of 1300 frames is cut into 512 + 512 + 276; the tempo change marks one block.
TEST_F(LiveStream, AppReceivesTheInputBitExactWithContiguousFramesAndTransportStamps) {
  constexpr int kBlock = 1300;
  constexpr int kBlocks = 120;
  ASSERT_NO_FATAL_FAILURE(OpenPlugin(kBlock));
  App app(refapp::Options{});  // asks for live audio after its welcome
  ASSERT_NO_FATAL_FAILURE(StartApp(app));
  ASSERT_NO_FATAL_FAILURE(WaitLive());

  host::RunOptions run;
  run.blockSize = kBlock;
  run.blocks = kBlocks;  // 156,000 frames: fewer than the live ring holds, so nothing can drop
  run.signal = host::Signal::Tone(kRate);
  std::string error;
  ASSERT_TRUE(host::ParseTransportScript("0:play,1.5:tempo=140", kRate, run.transport, error)) << error;
  std::vector<vst3::ProcessContext> contexts(kBlocks);
  run.onBlock = [&contexts](int64_t b, const vst3::ProcessContext& c) { contexts[static_cast<size_t>(b)] = c; };
  const host::RunReport report = host::RunAudio(plugin.Instance(), run);
  ASSERT_EQ(report.blocks, kBlocks);
  EXPECT_EQ(report.failedCalls, 0);
  EXPECT_TRUE(report.bitExact) << "pass-through differs at host frame " << report.firstMismatch;
  EXPECT_EQ(report.allocations, 0u) << "the audio thread allocated while streaming";

  const std::set<int64_t> conns = Conns(app);
  ASSERT_FALSE(conns.empty());
  const uint64_t total = uint64_t{kBlock} * kBlocks;
  EXPECT_TRUE(WaitFor(120, [&] { return AudioFrames(app.Log(), conns) >= total; }))
      << AudioFrames(app.Log(), conns) << " of " << total << " frames arrived";
  app.Stop();
  const std::vector<Json> log = app.Log();
  const std::vector<Json> entries = AudioEntries(log, conns);
  ASSERT_FALSE(entries.empty());

  // One stream from the first callback on, every frame once.
  const auto streams = Streams(entries);
  ASSERT_EQ(streams.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(ExpectContiguous(streams[0]));
  EXPECT_EQ(AudioFrames(log, conns), total);

  // Stamps: each block carries its host block's transport, advanced to the block's first frame.
  std::vector<uint64_t> marked;
  for (const Json& e : entries) {
    const Json& a = e["audio"];
    const uint64_t frame = U64(a, "streamFrame");
    const vst3::ProcessContext& c = contexts[frame / kBlock];
    const int off = static_cast<int>(frame % kBlock);
    SCOPED_TRACE("stream frame " + std::to_string(frame));
    EXPECT_EQ(U64(a, "frames"), static_cast<uint64_t>(std::min(512, kBlock - off)));
    EXPECT_EQ(Num(a, "samplePos"), static_cast<double>(c.projectTimeSamples + off));
    EXPECT_NEAR(Num(a, "ppq"), c.projectTimeMusic + c.tempo / 60.0 * (off / kRate), 1e-9);
    EXPECT_EQ(Num(a, "bpm"), c.tempo);
    EXPECT_EQ(Num(a, "sampleRate"), kRate);
    EXPECT_EQ(U64(a, "tsNum"), 4u);
    EXPECT_EQ(U64(a, "tsDen"), 4u);
    EXPECT_TRUE(BoolField(a, "playing"));
    if (BoolField(a, "discontinuity")) marked.push_back(frame);
  }
  int tempoBlock = 0;
  while (tempoBlock < kBlocks && contexts[tempoBlock].tempo == 120) ++tempoBlock;
  ASSERT_LT(tempoBlock, kBlocks);
  EXPECT_EQ(marked, (std::vector<uint64_t>{0, uint64_t{kBlock} * tempoBlock}));

  ASSERT_NO_FATAL_FAILURE(ExpectSamplesEqualInput(app, entries));

  // Playhead messages: each is the snapshot of one host callback, unadvanced.
  const std::vector<Json> playheads = Messages(log, conns, "in", "playhead");
  int playing = 0;
  for (const Json& p : playheads) {
    if (!BoolField(p, "playing")) continue;
    ++playing;
    const double pos = Num(p, "samplePos");
    ASSERT_TRUE(std::isfinite(pos) && std::fmod(pos, kBlock) == 0) << DumpJson(p);
    const vst3::ProcessContext& c = contexts[static_cast<size_t>(pos / kBlock)];
    EXPECT_EQ(Num(p, "ppq"), c.projectTimeMusic) << DumpJson(p);
    EXPECT_EQ(Num(p, "bpm"), c.tempo) << DumpJson(p);
  }
  EXPECT_GT(playing, 0) << playheads.size() << " playhead messages, none playing";
}

// The app asks for live audio and later ends it; the editor starts and stops it again.
TEST_F(LiveStream, StartsAndStopsFromTheAppAndFromTheEditor) {
  ASSERT_NO_FATAL_FAILURE(OpenPlugin(512));
  refapp::Options options;
  options.stopLiveAfterFrames = 40;  // audio frames: the app sends "live.state" "idle" after them
  App app(options);
  ASSERT_NO_FATAL_FAILURE(StartApp(app));
  host::AudioThread audio(plugin.Instance(), RealtimeRun());
  PageView& view = plugin.View();

  ASSERT_TRUE(WaitFor(60, [&] { return Follows(view.LiveHistory(), {"starting", "live", "idle"}); }))
      << Joined(view.LiveHistory());
  plugin.Command(R"({"cmd":"live.start"})");
  ASSERT_TRUE(WaitFor(60, [&] { return Follows(view.LiveHistory(), {"starting", "live", "idle", "starting", "live"}); }))
      << Joined(view.LiveHistory());
  const std::set<int64_t> conns = Conns(app);
  // Some audio of the second stream (its stream frames restart at 0).
  ASSERT_TRUE(WaitFor(60, [&] {
    const auto streams = Streams(AudioEntries(app.Log(), conns));
    return streams.size() == 2 && streams[1].size() >= 20;
  }));
  plugin.Command(R"({"cmd":"live.stop"})");
  EXPECT_EQ(view.LiveState(), "idle");
  // The link goes on after the stop: a playhead message after "live.stop" shows that the plug-in
  // has written since.
  auto playheadAfterStop = [&] {
    bool stopped = false;
    for (const Json& line : app.Log()) {
      const std::string t = HasObject(line, "msg") ? StringField(line["msg"], "t") : "";
      if (StringField(line, "dir") == "in" && t == "live.stop") stopped = true;
      if (stopped && StringField(line, "dir") == "in" && t == "playhead") return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(60, playheadAfterStop));
  audio.Stop();
  app.Stop();
  const std::vector<Json> log = app.Log();

  EXPECT_EQ(Messages(log, conns, "out", "live.request").size(), 1u);
  // Two live starts: the link thread's answer to the request, then the editor's.
  const std::vector<Json> starts = Messages(log, conns, "in", "live.start");
  ASSERT_EQ(starts.size(), 2u);
  for (const Json& s : starts) {
    EXPECT_EQ(Num(s, "sampleRate"), kRate) << DumpJson(s);
    EXPECT_EQ(Num(s, "channels"), 2) << DumpJson(s);
  }
  EXPECT_EQ(Messages(log, conns, "in", "live.stop").size(), 1u);
  const std::vector<Json> states = Messages(log, conns, "out", "live.state");
  ASSERT_EQ(states.size(), 4u);  // live, idle (the app's own stop), live, idle (answer to live.stop)
  EXPECT_EQ(StringField(states[0], "state"), "live");
  EXPECT_EQ(StringField(states[1], "state"), "idle");
  EXPECT_EQ(StringField(states[2], "state"), "live");
  EXPECT_EQ(StringField(states[3], "state"), "idle");

  const std::vector<Json> entries = AudioEntries(log, conns);
  const auto streams = Streams(entries);
  ASSERT_EQ(streams.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(ExpectContiguous(streams[0]));
  ASSERT_NO_FATAL_FAILURE(ExpectContiguous(streams[1]));
  ASSERT_NO_FATAL_FAILURE(ExpectSamplesEqualInput(app, entries));

  // Nothing of the stream follows the plug-in's "live.stop" on the wire.
  bool stopped = false;
  for (const Json& line : log) {
    const std::string t = HasObject(line, "msg") ? StringField(line["msg"], "t") : "";
    if (StringField(line, "dir") == "in" && t == "live.stop") stopped = true;
    EXPECT_FALSE(stopped && StringField(line, "kind") == "audio") << "audio after live.stop: " << DumpJson(line);
  }
}

// An app that stops reading: the plug-in's write times out (2 s), the link ends and comes back.
TEST_F(LiveStream, AppThatStopsReadingIsLeftAndReconnected) {
  ASSERT_NO_FATAL_FAILURE(OpenPlugin(512));
  refapp::Options options;
  options.misbehave = refapp::Misbehaviour::StopReading;
  options.misbehaveCount = 1;   // the reconnection meets a well-behaved app
  options.afterSeconds = 0.5;   // once audio flows, so the socket's buffer fills quickly
  App app(options);
  ASSERT_NO_FATAL_FAILURE(StartApp(app));
  host::AudioThread audio(plugin.Instance(), RealtimeRun());
  PageView& view = plugin.View();

  Clock::time_point connected, left, again;
  size_t i = 0, j = 0;
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "connected", connected, &i); }));
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(i + 1, "no-app", left, &j); })) << view.LinkTrace();
  EXPECT_EQ(view.States()[j].state["link"]["detail"], "");
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(j + 1, "connected", again); })) << view.LinkTrace();
  // The write waited for its time-out before giving up (the lower bound cannot be flaky).
  EXPECT_GE(Seconds(connected, left), 1.5);
  RecordProperty("secondsUntilTheWriteFailed", std::to_string(Seconds(connected, left)));
  ASSERT_NO_FATAL_FAILURE(WaitLive());

  // Audio flows on the new connection, from stream frame 0.
  const std::set<int64_t> conns = Conns(app, 2);
  ASSERT_GE(conns.size(), 2u);
  const std::set<int64_t> later(std::next(conns.begin()), conns.end());
  ASSERT_TRUE(WaitFor(60, [&] { return AudioFrames(app.Log(), later) >= 24000; }));
  audio.Stop();
  app.Stop();
  const auto streams = Streams(AudioEntries(app.Log(), later));
  ASSERT_FALSE(streams.empty());
  ASSERT_NO_FATAL_FAILURE(ExpectContiguous(streams.front()));
}

// The app goes away mid-stream: "no-app", the live state falls back to idle, and a new app is
// joined cleanly, its stream starting again at frame 0.
TEST_F(LiveStream, AppGoneMidStreamThenBackAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenPlugin(512));
  host::AudioThread audio(plugin.Instance(), RealtimeRun());
  PageView& view = plugin.View();
  size_t gone = 0;
  {
    App first(refapp::Options{});
    ASSERT_NO_FATAL_FAILURE(StartApp(first));
    ASSERT_NO_FATAL_FAILURE(WaitLive());
    const std::set<int64_t> conns = Conns(first);
    ASSERT_TRUE(WaitFor(60, [&] { return AudioFrames(first.Log(), conns) >= 24000; }));
    size_t connected = 0;
    Clock::time_point at;
    ASSERT_TRUE(view.FindLink(0, "connected", at, &connected));
    first.Stop();  // closes every connection, as the app's death would
    ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(connected + 1, "no-app", at, &gone); })) << view.LinkTrace();
    EXPECT_EQ(view.LinkDetail(), "");
    EXPECT_EQ(view.LiveState(), "idle");
    struct stat st;
    EXPECT_NE(lstat(SocketPath().c_str(), &st), 0) << "the app left its socket behind";
  }
  App second(refapp::Options{});
  ASSERT_NO_FATAL_FAILURE(StartApp(second));
  Clock::time_point at;
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(gone + 1, "connected", at); })) << view.LinkTrace();
  ASSERT_NO_FATAL_FAILURE(WaitLive());
  const std::set<int64_t> conns = Conns(second);
  ASSERT_TRUE(WaitFor(60, [&] { return AudioFrames(second.Log(), conns) >= 24000; }));
  audio.Stop();
  second.Stop();
  const std::vector<Json> entries = AudioEntries(second.Log(), conns);
  const auto streams = Streams(entries);
  ASSERT_EQ(streams.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(ExpectContiguous(streams[0]));
  ASSERT_NO_FATAL_FAILURE(ExpectSamplesEqualInput(second, entries));
}

}  // namespace
}  // namespace zavro::e2e
