// A print end to end: armed from the editor, recorded while the host plays a known signal,
// announced over the link, taken by the reference app from the folder its welcome named.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/e2e/E2eRig.h"
#include "tools/headless-host/AudioRun.h"
#include "common/testing/TempDir.h"

namespace zavro::e2e {
namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 100;

// Arms a print from the editor, plays quarter notes 8 to 10 (one second) and stops; returns
// when the app has answered the print.
struct PrintRun {
  void Run() {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Play("0:locate=8,0:play,1:stop", /*untilStopped=*/false));
    ASSERT_EQ(report.blocks, kBlocks);
    ASSERT_LT(stopBlock, kBlocks);
    ASSERT_TRUE(WaitFor(120, [&] {
      conns = app->ConnectionsOf(plugin->HostName());
      return !Messages(app->Log(), conns, "out", "print.accepted").empty() ||
             !Messages(app->Log(), conns, "out", "print.rejected").empty();
    })) << "print: " << plugin->View().PrintState() << ", note: " << plugin->View().PrintNote();
  }

  // Starts the plug-in and the app and arms a print once the app has named the print folder.
  void Open() {
    std::string error;
    ASSERT_TRUE(plugin->Open(kBlock, error)) << error;
    refapp::Options options;
    options.askLive = false;
    app = std::make_unique<App>(options);
    ASSERT_TRUE(app->Start(error)) << error;
    PageView& view = plugin->View();

    // The welcome names the print folder; the account it carries shows that it was handled.
    ASSERT_TRUE(WaitFor(60, [&] {
      const Json state = view.LastState();
      return HasObject(state, "account") && BoolField(state["account"], "signedIn");
    })) << DumpJson(view.LastState());
    plugin->Command(R"({"cmd":"song.set","trackId":"trk-demo-1","versionId":"v1","trackTitle":"Demo",)"
                    R"("versionTitle":"Take 1","projectTitle":"End to end"})");
    plugin->Command(R"({"cmd":"print.arm"})");
    ASSERT_EQ(view.PrintState(), "armed") << view.PrintNote();
  }

  // Plays kBlocks blocks of the transport `script`, or ends the run right after the first block
  // whose transport is stopped. `stopBlock` is the index of that block (kBlocks when none).
  void Play(const char* script, bool untilStopped) {
    std::string error;
    host::RunOptions run;
    run.blockSize = kBlock;
    run.blocks = kBlocks;
    run.signal = host::Signal::Tone(kRate);
    ASSERT_TRUE(host::ParseTransportScript(script, kRate, run.transport, error)) << error;
    contexts.assign(kBlocks, vst3::ProcessContext{});
    std::atomic<bool> stopped{false};
    run.onBlock = [&](int64_t b, const vst3::ProcessContext& c) {
      contexts[static_cast<size_t>(b)] = c;
      if (untilStopped && !(c.state & vst3::kPlaying)) stopped.store(true, std::memory_order_relaxed);
    };
    report = host::RunAudio(plugin->Instance(), run, &stopped);
    stopBlock = 0;
    while (stopBlock < report.blocks && (contexts[stopBlock].state & vst3::kPlaying)) ++stopBlock;
    if (stopBlock == report.blocks) stopBlock = kBlocks;
  }

  std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  std::unique_ptr<App> app;
  std::vector<vst3::ProcessContext> contexts;
  host::RunReport report;
  int stopBlock = 0;
  std::set<int64_t> conns;
};

TEST(PrintLink, ThePrintReachesTheAppBitExactWithItsPositions) {
  PrintRun p;
  ASSERT_NO_FATAL_FAILURE(p.Run());
  EXPECT_TRUE(p.report.bitExact);
  EXPECT_EQ(p.report.allocations, 0u) << "the audio thread allocated while printing";
  const std::vector<vst3::ProcessContext>& contexts = p.contexts;
  const int stopBlock = p.stopBlock;
  const uint64_t frames = uint64_t{kBlock} * stopBlock;  // the stopping callback is not recorded
  App& app = *p.app;
  const std::set<int64_t> conns = p.conns;
  app.Stop();
  const std::vector<Json> log = app.Log();

  const std::vector<Json> started = Messages(log, conns, "in", "print.started");
  const std::vector<Json> ready = Messages(log, conns, "in", "print.ready");
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(ready.size(), 1u);
  const Json& s = started[0];
  const Json& r = ready[0];
  EXPECT_EQ(StringField(s, "printId"), StringField(r, "printId"));
  EXPECT_EQ(StringField(s, "printId").size(), 16u);

  // Where it started: the first playing callback's transport, unadvanced.
  EXPECT_EQ(Num(s, "ppq"), contexts[0].projectTimeMusic);
  EXPECT_EQ(Num(s, "ppq"), 8.0);
  EXPECT_EQ(Num(s, "samplePos"), static_cast<double>(contexts[0].projectTimeSamples));
  EXPECT_EQ(Num(s, "bpm"), 120.0);
  EXPECT_EQ(Num(s, "sampleRate"), kRate);
  EXPECT_TRUE(BoolField(s, "playing"));

  // What it holds and where it ended.
  const Json frameCount = AnyField(r, "frames");
  ASSERT_TRUE(frameCount.is_number_unsigned()) << DumpJson(r);
  EXPECT_EQ(frameCount.get<uint64_t>(), frames);
  EXPECT_TRUE(AnyField(r, "sampleRate").is_number_float()) << DumpJson(r);
  EXPECT_EQ(Num(r, "sampleRate"), kRate);
  EXPECT_EQ(Num(r, "channels"), 2);
  ASSERT_TRUE(HasObject(r, "meta")) << DumpJson(r);
  const Json& meta = r["meta"];
  EXPECT_EQ(StringField(meta, "trackId"), "trk-demo-1");
  EXPECT_EQ(Num(meta, "droppedFrames"), 0);
  EXPECT_EQ(AnyField(meta, "discontinuities"), Json::array());
  ASSERT_TRUE(HasObject(meta, "start") && HasObject(meta, "end")) << DumpJson(meta);
  EXPECT_EQ(Num(meta["start"], "samplePos"), Num(s, "samplePos"));
  EXPECT_EQ(Num(meta["end"], "samplePos"), static_cast<double>(contexts[stopBlock].projectTimeSamples));
  EXPECT_EQ(Num(meta["end"], "ppq"), contexts[stopBlock].projectTimeMusic);
  EXPECT_FALSE(BoolField(meta["end"], "playing"));

  // The app took the file out of the print folder; nothing is left there.
  const Json summary = app.Summary();
  ASSERT_TRUE(HasObject(summary, "prints")) << DumpJson(summary);
  Json taken = Json::array();
  for (const Json& t : AnyField(summary["prints"], "taken")) {
    const Json conn = AnyField(t, "conn");
    if (conn.is_number_integer() && conns.count(conn.get<int64_t>()) > 0) taken.push_back(t);
  }
  ASSERT_EQ(taken.size(), 1u) << DumpJson(summary["prints"]);
  EXPECT_EQ(StringField(taken[0], "file"), StringField(r, "file"));
  const std::string path = StringField(taken[0], "path");
  EXPECT_TRUE(std::filesystem::is_empty(app.PrintInbox()));

  // The file: 58-byte header, then the input as stereo 32-bit floats, bit for bit.
  const std::string bytes = testing::ReadFile(path);
  ASSERT_EQ(bytes.size(), 58 + 8 * frames) << path;
  const host::Signal signal = host::Signal::Tone(kRate);
  uint64_t mismatched = 0;
  for (uint64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float in = static_cast<float>(signal.At(c, static_cast<int64_t>(i)));
      float got = 0;
      std::memcpy(&got, bytes.data() + 58 + (i * 2 + c) * sizeof(float), sizeof got);
      mismatched += std::memcmp(&got, &in, sizeof got) != 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(mismatched, 0u) << "of " << frames * 2 << " samples";
  EXPECT_EQ(Messages(app.Log(), conns, "out", "print.accepted").size(), 1u);
}

// The app's "print.accepted" often arrives within the same 20 ms idle tick as the recorder's own
// "print.ready" event; the editor must end with the app's newer news.
TEST(PrintLink, EditorShowsTheAppsAcceptanceOfThePrint) {
  PrintRun p;
  ASSERT_NO_FATAL_FAILURE(p.Run());
  ASSERT_EQ(Messages(p.app->Log(), p.conns, "out", "print.accepted").size(), 1u);
  EXPECT_TRUE(WaitFor(5, [&] { return p.plugin->View().PrintNote() == "ZAVRO received the print."; }))
      << p.plugin->View().PrintNote();
}

}  // namespace
}  // namespace zavro::e2e

namespace zavro::e2e {
namespace {

// Hosts stop the transport and destroy the plug-in within milliseconds when a project closes or a
// track is deleted: the app still hears how the print ended, and a print that has all its audio
// reaches it whole.
TEST(PrintLink, TheAppHearsThePrintEndWhenThePluginGoesAway) {
  struct Case {
    const char* what;
    const char* transport;
    bool untilStopped;  // the plug-in goes right after the first stopped callback
    const char* end;
  };
  const Case cases[] = {
      {"destroyed right after the stop", "0:locate=8,0:play,1:stop", true, "print.ready"},
      {"destroyed while recording", "0:locate=8,0:play", false, "print.failed"},
  };
  for (const Case& c : cases) {
    PrintRun p;
    ASSERT_NO_FATAL_FAILURE(p.Open()) << c.what;
    const std::string hostName = p.plugin->HostName();
    ASSERT_NO_FATAL_FAILURE(p.Play(c.transport, c.untilStopped)) << c.what;
    if (!c.untilStopped) {
      // A print the app never heard start has no end to hear.
      ASSERT_TRUE(WaitFor(60, [&] {
        return !Messages(p.app->Log(), p.app->ConnectionsOf(hostName), "in", "print.started").empty();
      })) << c.what;
    }
    p.plugin.reset();

    std::set<int64_t> conns;
    ASSERT_TRUE(WaitFor(60, [&] {
      conns = p.app->ConnectionsOf(hostName);
      return !Messages(p.app->Log(), conns, "in", c.end).empty();
    })) << c.what;
    p.app->Stop();
    const std::vector<Json> log = p.app->Log();
    const std::vector<Json> started = Messages(log, conns, "in", "print.started");
    const std::vector<Json> ended = Messages(log, conns, "in", c.end);
    ASSERT_EQ(started.size(), 1u) << c.what;
    ASSERT_EQ(ended.size(), 1u) << c.what;
    EXPECT_EQ(StringField(ended[0], "printId"), StringField(started[0], "printId")) << c.what;
    if (std::string(c.end) == "print.failed") {
      EXPECT_EQ(StringField(ended[0], "reason"), "ZAVRO was closed before the print ended.") << c.what;
      continue;
    }
    ASSERT_LT(p.stopBlock, kBlocks) << c.what;
    EXPECT_EQ(AnyField(ended[0], "frames"), uint64_t{kBlock} * static_cast<uint64_t>(p.stopBlock)) << c.what;
    const Json summary = p.app->Summary();
    ASSERT_TRUE(HasObject(summary, "prints")) << DumpJson(summary);
    size_t taken = 0;
    for (const Json& t : AnyField(summary["prints"], "taken")) {
      taken += StringField(t, "file") == StringField(ended[0], "file") ? 1 : 0;
    }
    EXPECT_EQ(taken, 1u) << c.what << ": " << DumpJson(summary["prints"]);
  }
}

}  // namespace
}  // namespace zavro::e2e
