#include "plugin/core/ZAVRO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "common/testing/AllocCounter.h"
#include "common/testing/TempDir.h"
#include "plugin/framework/testing/InstanceTestAccess.h"
#include "plugin/testing/PluginFixture.h"

namespace zavro {
namespace {

using testing::InstanceTestAccess;
using testing::PluginFixture;
using testing::TempDir;

class ZAVROTest : public PluginFixture {};

TEST_F(ZAVROTest, FreshInstanceReportsItsStartingState) {
  OpenEditor();
  const Json s = LastState();
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["link"], (Json{{"state", "no-app"}, {"detail", ""}}));
  EXPECT_EQ(s["live"], (Json{{"state", "idle"}, {"reason", ""}}));
  EXPECT_EQ(s["print"], (Json{{"state", "idle"}, {"seconds", 0.0}, {"note", ""}, {"error", ""}}));
  for (const char* key : {"account", "features", "song", "alignment", "lastPrint"}) EXPECT_TRUE(s[key].is_null()) << key;
  EXPECT_EQ(s["host"], (Json{{"name", "ardour"}, {"format", "VST3"}}));
  EXPECT_EQ(s["version"], "0.1.0");
  // The page is the bundle's own, and it does not scroll.
  ASSERT_EQ(view.loaded.size(), 1u);
  EXPECT_EQ(view.loaded[0], "/nonexistent/ZAVRO.vst3/Contents/Resources/web/index.html");
  EXPECT_FALSE(view.scroll);
}

TEST_F(ZAVROTest, InstancesHaveIndependentIds) {
  framework::Instance other(framework::InstanceInfo{});
  const std::string a = plugin().InstanceId();
  const std::string b = static_cast<ZAVRO*>(InstanceTestAccess::Product(other))->InstanceId();
  EXPECT_EQ(a.size(), 24u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST_F(ZAVROTest, HostNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"REAPER", "REAPER"},           {"Logic Pro X", "Logic Pro"},     {"Ableton Live 12", "Ableton Live"},
      {"Studio One", "Studio One"},   {"Bitwig Studio", "Bitwig Studio"}, {"Cubase Pro", "Cubase"},
      {"Nuendo", "Nuendo"},           {"FL Studio", "FL Studio"},       {"Pro Tools", "Pro Tools"},
      {"GarageBand", "GarageBand"},   {"Digital Performer", "Digital Performer"},
      {"Ardour", "ardour"},           {"Carla", "carla"},               {"Qtractor", "qtractor"},
      {"Renoise", "renoise"},         {"Mixbus", "mixbus"},             {"SomeHost", "Unknown"},
      {"", "Unknown"},
  };
  for (const auto& [product, expected] : cases) {
    instance.SetHost(product, "");
    EXPECT_EQ(plugin().HostName(), expected) << product;
  }
}

TEST_F(ZAVROTest, ReadHostKeepsOnlyWhatTheHostGaveSensibly) {
  framework::ITimeInfo t;
  t.mTempo = 0;             // unknown
  t.mSamplePos = -5;        // unknown
  t.mPPQPos = 3.0;
  t.mLastBar = 4.0;         // later than the position: ignored
  t.mCycleStart = 8;
  t.mCycleEnd = 8;          // empty loop: ignored
  t.mNumerator = 3;
  t.mDenominator = 0;       // half a signature: ignored
  t.mTransportIsRunning = true;
  Process(16, t);
  Playhead p;
  ASSERT_TRUE(plugin().LoadPlayhead(p));
  EXPECT_EQ(p.ppq, 3.0);
  EXPECT_FALSE(Finite(p.bpm));
  EXPECT_FALSE(Finite(p.samplePos));
  EXPECT_FALSE(Finite(p.barStartPpq));
  EXPECT_FALSE(Finite(p.loopStartPpq));
  EXPECT_EQ(p.tsNum, 0);
  EXPECT_EQ(p.sampleRate, 48000);
  EXPECT_TRUE(p.playing);

  t.mTempo = 90;
  t.mSamplePos = 96000;
  t.mLastBar = 3.0;
  t.mCycleStart = 0;
  t.mCycleEnd = 16;
  t.mDenominator = 4;
  t.mTransportLoopEnabled = true;
  Process(16, t);
  ASSERT_TRUE(plugin().LoadPlayhead(p));
  EXPECT_EQ(p.bpm, 90);
  EXPECT_EQ(p.samplePos, 96000);
  EXPECT_EQ(p.barStartPpq, 3.0);
  EXPECT_EQ(p.loopStartPpq, 0);
  EXPECT_EQ(p.loopEndPpq, 16);
  EXPECT_EQ(p.tsNum, 3);
  EXPECT_EQ(p.tsDen, 4);
  EXPECT_TRUE(p.looping);
}

TEST_F(ZAVROTest, PlayheadIsPublishedEvenForEmptyBlocks) {
  Playhead p;
  EXPECT_FALSE(plugin().LoadPlayhead(p));
  Process(0);
  EXPECT_TRUE(plugin().LoadPlayhead(p));
}

TEST_F(ZAVROTest, MissingInputsGiveSilence) {
  instance.SetChannelsConnected(0, 2);
  std::vector<float> outL(64, 1.0f), outR(64, 1.0f);
  float* out[2] = {outL.data(), outR.data()};
  instance.Process(static_cast<const float* const*>(nullptr), 0, out, 2, 64, {});
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(outL[i] == 0.0f && outR[i] == 0.0f);
}

TEST_F(ZAVROTest, AudioPathAllocatesNothingWithTheGateOpen) {
  instance.IdleTick();  // starts the link client
  plugin().HandleApp(R"({"t":"link","state":"connected"})");
  plugin().HandleApp(R"({"t":"live.request"})");
  framework::ITimeInfo t;
  t.mTempo = 120;
  t.mTransportIsRunning = true;
  t.mSamplePos = 0;
  std::vector<float> in(1300, 0.5f), outBuf(1300);
  const float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {outBuf.data(), outBuf.data()};

  // Only this thread counts: the link thread allocates freely meanwhile.
  testing::StartCountingAllocations();
  long pushed = 0;
  for (int i = 0; i < 50; ++i) {
    plugin().Link()->streaming.store(true);  // as if the app reported its stream running
    instance.Process(ins, 2, outs, 2, 1300, t);
    pushed += plugin().StreamFrame() > 0;
    t.mSamplePos += 1300;
  }
  EXPECT_EQ(testing::StopCountingAllocations(), 0u);
  EXPECT_GT(pushed, 0);  // the gate really was open
}

// The app may end the stream and open it again between two audio callbacks; the audio thread then
// never sees the gate closed, and the new stream must still start at frame 0.
TEST_F(ZAVROTest, AStreamReopenedBetweenTwoCallbacksRestartsAtFrameZero) {
  instance.IdleTick();
  plugin().HandleApp(R"({"t":"link","state":"connected"})");
  plugin().HandleApp(R"({"t":"live.request"})");
  framework::ITimeInfo t;
  std::vector<float> in(300, 0.25f), outBuf(300);
  const float* ins[1] = {in.data()};
  float* outs[1] = {outBuf.data()};
  BridgeClient& link = *plugin().Link();
  link.streamEpoch.fetch_add(1);
  link.streaming.store(true);
  for (int i = 0; i < 3; ++i) instance.Process(ins, 1, outs, 1, 300, t);
  EXPECT_EQ(plugin().StreamFrame(), 900u);

  link.streaming.store(false);  // the app's "idle" ...
  link.streamEpoch.fetch_add(1);
  link.streaming.store(true);   // ... and its "live" again, with no callback in between
  instance.Process(ins, 1, outs, 1, 300, t);
  EXPECT_EQ(plugin().StreamFrame(), 300u);
}

TEST_F(ZAVROTest, AppMessages) {
  OpenEditor();
  plugin().HandleApp(R"({"t":"link","state":"connected","detail":""})");
  EXPECT_EQ(LastState()["link"]["state"], "connected");

  const size_t before = StateCount();
  plugin().HandleApp(R"({"t":"welcome","account":{"name":"a"},"features":["x"],"printDir":"relative/dir"})");
  EXPECT_EQ(LastState()["account"], (Json{{"name", "a"}}));
  EXPECT_EQ(LastState()["features"], (Json{"x"}));
  EXPECT_EQ(StateCount(), before + 1);

  plugin().HandleApp(R"({"t":"account","signedIn":true,"label":"Me"})");
  EXPECT_EQ(LastState()["account"], (Json{{"signedIn", true}, {"label", "Me"}}));

  plugin().HandleApp(R"({"t":"live.request"})");
  EXPECT_EQ(LastState()["live"]["state"], "starting");
  plugin().HandleApp(R"({"t":"live.state","state":"live"})");
  EXPECT_EQ(LastState()["live"]["state"], "live");

  plugin().HandleApp(R"({"t":"print.accepted"})");
  EXPECT_EQ(LastState()["print"]["note"], "Sent to ZAVRO.");
  plugin().HandleApp(R"({"t":"print.rejected","reason":"No."})");
  EXPECT_EQ(LastState()["print"]["note"], "No.");

  // Losing the link forgets the session's account and stops live.
  plugin().HandleApp(R"({"t":"link","state":"connecting"})");
  Json s = LastState();
  EXPECT_EQ(s["live"]["state"], "idle");
  EXPECT_TRUE(s["account"].is_null());
  EXPECT_TRUE(s["features"].is_null());
  plugin().HandleApp(R"({"t":"link","state":"connected"})");
  EXPECT_TRUE(LastState()["account"].is_null());

  // Anything not consumed goes to the page unchanged.
  plugin().HandleApp(R"({"t":"songs.list","songs":[{"title":"é"}]})");
  ASSERT_EQ(view.Received("songs.list").size(), 1u);
  EXPECT_EQ(view.Received("songs.list")[0]["songs"][0]["title"], "é");
}

TEST_F(ZAVROTest, IgnoredAppMessages) {
  OpenEditor();
  const size_t before = StateCount();
  const char* ignored[] = {
      R"({"t":"live.request"})",            // link not connected
      "not json", "[1,2]", R"("text")", "",
  };
  for (const char* m : ignored) plugin().HandleApp(m);
  EXPECT_EQ(StateCount(), before);
  EXPECT_EQ(LastState()["live"]["state"], "idle");
}

// A field of the wrong JSON type reads as absent, as the link session reads it; the rest of the
// message still counts. For "live.state" the live gate must then agree with the session, which
// streams exactly when "state" is the text "live".
TEST_F(ZAVROTest, MistypedFieldsReadAsAbsent) {
  struct Case {
    const char* message;
    std::vector<std::pair<const char*, Json>> expected;  // JSON pointer into the state, value
    int gate = -1;                                       // live.state: 1 audio flows, 0 it does not
  };
  const Case cases[] = {
      {R"({"t":"live.state","state":"live","reason":null})", {{"/live", {{"state", "live"}, {"reason", ""}}}}, 1},
      {R"({"t":"live.state","state":null,"reason":"Busy."})", {{"/live", {{"state", "idle"}, {"reason", "Busy."}}}}, 0},
      {R"({"t":"live.state","state":5,"reason":"x"})", {{"/live", {{"state", "idle"}, {"reason", "x"}}}}, 0},
      {R"({"t":"welcome","account":{"name":"b"},"features":["y"],"printDir":null})",
       {{"/account", {{"name", "b"}}}, {"/features", {"y"}}}},
      {R"({"t":"welcome","account":{"name":"b"},"features":["y"],"printDir":7})",
       {{"/account", {{"name", "b"}}}, {"/features", {"y"}}}},
      {R"({"t":"account","signedIn":"yes","label":"Me"})", {{"/account", {{"signedIn", false}, {"label", "Me"}}}}},
      {R"({"t":"print.accepted","message":null})", {{"/print/note", "Sent to ZAVRO."}}},
      {R"({"t":"print.rejected","reason":[1]})", {{"/print/note", "ZAVRO didn't take the print."}}},
      {R"({"t":"link","state":5,"detail":null})",
       {{"/link", {{"state", "no-app"}, {"detail", ""}}}, {"/live/state", "idle"}, {"/account", nullptr}}},
      {R"({"t":"link","state":"connected","detail":7})",
       {{"/link", {{"state", "connected"}, {"detail", ""}}}, {"/account", {{"name", "a"}}}}},
  };
  instance.IdleTick();  // the link client, whose streaming flag is the session's half of the gate
  BridgeClient& link = *plugin().Link();
  OpenEditor();
  int frames = 10;
  for (const Case& c : cases) {
    plugin().HandleApp(R"({"t":"link","state":"connected"})");
    plugin().HandleApp(R"({"t":"welcome","account":{"name":"a"},"features":["x"]})");
    plugin().HandleApp(R"({"t":"live.request"})");
    const size_t before = StateCount();
    plugin().HandleApp(c.message);
    if (StateCount() != before + 1) {
      ADD_FAILURE() << "dropped whole: " << c.message;
      continue;
    }
    const Json s = LastState();
    for (const auto& [pointer, value] : c.expected) {
      const Json::json_pointer at(pointer);
      EXPECT_EQ(s.contains(at) ? s.at(at) : Json("absent"), value) << c.message << " " << pointer;
    }
    if (c.gate < 0) continue;
    // What the session does with the same message (LinkSession_test checks it): open the stream
    // for "live", close it otherwise.
    link.streaming.store(StringField(ParseJson(c.message), "state") == "live");
    link.streamEpoch.fetch_add(1);
    const uint64_t position = plugin().StreamFrame();
    Process(++frames);  // a length no earlier case produced
    EXPECT_EQ(plugin().StreamFrame() != position, c.gate == 1) << c.message;
  }
  link.streaming.store(false);
}

TEST_F(ZAVROTest, WelcomeAcceptsOnlyAPrivateAbsolutePrintFolder) {
  const TempDir tmp("zavro-print");
  ASSERT_FALSE(tmp.Path().empty());
  const std::string& dir = tmp.Path();
  plugin().HandleApp(R"({"t":"link","state":"connected"})");
  plugin().HandleApp(Json{{"t", "welcome"}, {"printDir", dir}}.dump());
  // A print can be armed only with a folder, so arming tells whether the folder was taken.
  plugin().HandleUI({{"cmd", "print.arm"}});
  EXPECT_EQ(plugin().Recorder().State(), 1);
  plugin().HandleUI({{"cmd", "print.cancel"}});

  chmod(dir.c_str(), 0755);  // readable by others: refused
  plugin().HandleApp(Json{{"t", "welcome"}, {"printDir", dir}}.dump());
  OpenEditor();
  for (int i = 0; i < 200 && plugin().Recorder().State() != 0; ++i) usleep(5000);
  plugin().HandleUI({{"cmd", "print.arm"}});
  EXPECT_EQ(LastState()["print"]["note"], "Open ZAVRO to print.");
}

TEST_F(ZAVROTest, PrintStartsSetTheAlignmentUnlessTheUserSetOne) {
  OpenEditor();
  auto startEvent = [](const Json& ppq) {
    return Json{{"t", "print.started"}, {"printId", "x"}, {"ppq", ppq}, {"bpm", 120.0}, {"tsNum", 4}, {"tsDen", 4}}.dump();
  };
  // The print event callback queues events for the idle loop; feed the same path.
  plugin().HandleUI({{"cmd", "align.set"}, {"alignment", {{"startPpq", 2}}}});
  ASSERT_EQ(LastState()["alignment"]["source"], "manual");

  struct Step {
    const char* name;
    Json ppq;
    bool clearFirst;
    Json expectedStart;
  };
  const Step steps[] = {
      {"manual alignment kept", 8.0, false, 2},
      {"null ppq leaves alignment", nullptr, true, nullptr},
      {"print alignment set", 8.0, false, 8.0},
      {"print alignment replaced", 16.0, false, 16.0},
  };
  for (const Step& s : steps) {
    if (s.clearFirst) plugin().HandleUI({{"cmd", "align.set"}, {"alignment", nullptr}});
    plugin().QueuePrintEvent(startEvent(s.ppq));
    instance.IdleTick();
    const Json state = LastState();
    EXPECT_EQ(state["lastPrint"]["startPpq"], s.ppq) << s.name;
    if (s.expectedStart.is_null()) {
      EXPECT_TRUE(state["alignment"].is_null()) << s.name;
    } else {
      EXPECT_EQ(state["alignment"]["startPpq"], s.expectedStart) << s.name;
    }
  }
  plugin().QueuePrintEvent(R"({"t":"print.failed","printId":"x"})");
  instance.IdleTick();
  EXPECT_EQ(LastState()["print"]["note"], "The print failed.");
  plugin().QueuePrintEvent(R"({"t":"print.ready","printId":"x"})");
  instance.IdleTick();
  EXPECT_EQ(LastState()["print"]["note"], "Print saved. Sending it to ZAVRO\u2026");
}

TEST_F(ZAVROTest, IdleFeedsTheOpenEditorWithPlayheads) {
  Process(32);
  for (int i = 0; i < 6; ++i) instance.IdleTick();
  EXPECT_TRUE(view.Received("playhead").empty());  // editor closed
  OpenEditor();
  for (int i = 0; i < 6; ++i) instance.IdleTick();
  const std::vector<Json> playheads = view.Received("playhead");
  ASSERT_EQ(playheads.size(), 2u);
  EXPECT_EQ(playheads[0].size(), 14u);  // "t" and the thirteen position keys
  EXPECT_EQ(playheads[0]["sampleRate"], 48000.0);
}

// The app's answers reach the page through the same script however long they are: a few hundred
// songs with non-ASCII titles (each such character escaped in six) run well past the limit that
// applies to the page's own messages.
TEST_F(ZAVROTest, LongValuesReachThePageWhole) {
  OpenEditor();
  Json songs = Json::array();
  for (int i = 0; i < 300; ++i) {
    songs.push_back({{"trackId", "track-" + std::to_string(i)},
                     {"title", "Ärger über Öl – Für Élise № " + std::to_string(i) + " ☕ ÄÖÜäöüß ÉÈÊ ÄÖÜäöüß ÉÈÊ ÄÖÜäöüß"}});
  }
  const Json message = {{"t", "songs.list"}, {"songs", songs}};
  ASSERT_GT(DumpJson(message, true).size(), static_cast<size_t>(plugin().GetMaxJSStringLength()));
  plugin().HandleApp(DumpJson(message));
  const std::vector<Json> received = view.Received("songs.list");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["songs"], songs);
}

// The limit on script length is the size of a message from the page, before the plug-in sees it.
TEST_F(ZAVROTest, PageMessagesOverTheLimitAreRefused) {
  OpenEditor();
  constexpr int kLimit = 1000;
  plugin().SetMaxJSStringLength(kLimit);
  // A "song.set" command of exactly `size` bytes.
  auto command = [](const std::string& trackId, size_t size) {
    Json c = {{"cmd", "song.set"}, {"pad", ""}, {"trackId", trackId}};
    c["pad"] = std::string(size - DumpJson(c).size(), 'p');
    return c;
  };
  ASSERT_EQ(DumpJson(command("at-limit", kLimit)).size(), static_cast<size_t>(kLimit));
  Command(command("at-limit", kLimit));
  EXPECT_EQ(LastState()["song"]["trackId"], "at-limit");
  const size_t states = StateCount();
  Command(command("over", kLimit + 1));
  EXPECT_EQ(StateCount(), states);
  EXPECT_EQ(LastState()["song"]["trackId"], "at-limit");
}

// Until the host gives its rate the processor's rate is 0, and the link, its greeting and its live
// start carry 48 kHz instead; afterwards they follow the host's rate.
TEST(ZAVRORateTest, TheLinkUses48kHzUntilTheHostGivesItsRate) {
  framework::Instance instance(framework::InstanceInfo{"/nonexistent/ZAVRO.vst3"});
  auto& plugin = *static_cast<ZAVRO*>(InstanceTestAccess::Product(instance));
  EXPECT_EQ(plugin.GetSampleRate(), 0);
  instance.IdleTick();
  ASSERT_NE(plugin.Link(), nullptr);
  EXPECT_EQ(plugin.Link()->options.sampleRate, 48000);
  EXPECT_EQ(plugin.Link()->liveSampleRate.load(), 48000);  // what the greeting and the live start carry
  instance.IdleTick();
  EXPECT_EQ(plugin.Link()->liveSampleRate.load(), 48000);
  EXPECT_EQ(plugin.LinkSampleRate(), 48000);  // the editor's live start

  instance.SetupProcessing(44100.5, 512, false);
  instance.IdleTick();
  EXPECT_EQ(plugin.Link()->liveSampleRate.load(), 44100.5);
  EXPECT_EQ(plugin.LinkSampleRate(), 44100.5);
}

// A print armed before the host gives its rate is prepared at the fallback rate instead of failing
// on a rate of 0.
TEST(ZAVRORateTest, APrintArmedBeforeTheHostsRateStaysArmed) {
  const TempDir prints{"zavro-prints"};
  ASSERT_FALSE(prints.Path().empty());
  framework::Instance instance(framework::InstanceInfo{"/nonexistent/ZAVRO.vst3"});
  auto& plugin = *static_cast<ZAVRO*>(InstanceTestAccess::Product(instance));
  plugin.HandleApp(R"({"t":"link","state":"connected"})");
  plugin.HandleApp(Json{{"t", "welcome"}, {"printDir", prints.Path()}}.dump());
  plugin.HandleUI(Json{{"cmd", "print.arm"}});
  ASSERT_EQ(plugin.Recorder().State(), static_cast<int>(PrintState::Armed));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the recorder opens its file meanwhile
  EXPECT_EQ(plugin.Recorder().State(), static_cast<int>(PrintState::Armed)) << plugin.Recorder().LastError();
}

// A host's scanner creates, initialises and terminates the plug-in: the idle timer then never ticks
// and no link to the app starts. Activating the processor or opening the editor starts the ticks.
TEST(ZAVROIdleTimerTest, TicksOnlyOnceTheHostActivatesOrOpensTheEditor) {
  enum class Wake { Nothing, Activation, Editor };
  for (Wake wake : {Wake::Nothing, Wake::Activation, Wake::Editor}) {
    framework::Instance instance(framework::InstanceInfo{"/nonexistent/ZAVRO.vst3"});
    testing::RecordingWebView view;
    instance.StartIdle();  // as the host's initialize does
    if (wake == Wake::Activation) instance.HostActivated();
    if (wake == Wake::Editor) instance.OpenEditor(&view);
    if (wake == Wake::Nothing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * framework::Instance::kIdleIntervalMs));
    } else {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (InstanceTestAccess::TimerTicks(instance) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    instance.StopIdle();  // joins the timer: the plug-in may be read from here on
    const bool ticks = wake != Wake::Nothing;
    const auto& plugin = *static_cast<ZAVRO*>(InstanceTestAccess::Product(instance));
    EXPECT_EQ(InstanceTestAccess::TimerTicks(instance) > 0, ticks) << static_cast<int>(wake);
    EXPECT_EQ(plugin.Link() != nullptr, ticks) << static_cast<int>(wake);
  }
}

// ---- Saved state ---------------------------------------------------------------------------------

std::vector<uint8_t> Chunk(const std::string& text, int32_t declared) {
  framework::IByteChunk chunk;
  chunk.Put(declared);
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

TEST_F(ZAVROTest, StateRoundTripKeepsSongAndNonAsciiBytes) {
  plugin().HandleUI({{"cmd", "song.set"}, {"trackId", "t1"}, {"trackTitle", "Café ☕"}});
  const std::vector<uint8_t> saved = instance.SaveState();
  int32_t len = 0;
  std::memcpy(&len, saved.data(), 4);
  ASSERT_EQ(saved.size(), 4u + len + 4u);  // length, text, bypass flag
  const std::string text(saved.begin() + 4, saved.begin() + 4 + len);
  EXPECT_EQ(text.rfind(R"({"alignment":null,"song":{)", 0), 0u);
  EXPECT_NE(text.find("Café ☕"), std::string::npos);

  framework::Instance restored(framework::InstanceInfo{});
  ASSERT_TRUE(restored.LoadState(saved.data(), saved.size()));
  EXPECT_EQ(restored.SaveState(), saved);
}

TEST_F(ZAVROTest, EmptyStateIsTheDocumentedChunk) {
  framework::IByteChunk chunk;
  ASSERT_TRUE(plugin().SerializeState(chunk));
  const std::string expected = R"({"alignment":null,"song":null,"v":1})";
  ASSERT_EQ(expected.size(), 36u);
  EXPECT_EQ(std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size()), Chunk(expected, 36));
}

TEST_F(ZAVROTest, BadChunksRestoreNothing) {
  plugin().HandleUI({{"cmd", "song.set"}, {"trackId", "keep"}});
  OpenEditor();
  const std::string good = R"({"v":1,"song":{"trackId":"new"},"alignment":null})";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int expectedEnd;
    bool stateSent;
  };
  // Only a state of ours, of any version, is consumed (the end of the chunk); anything else gives
  // back the start, so that the framework refuses the load.
  const Case cases[] = {
      {"fewer than 4 bytes", {1, 0}, 0, false},
      {"length past the end", Chunk(good, 500), 0, true},
      {"negative end", Chunk(good, INT32_MIN), 0, false},
      {"version 2", Chunk(R"({"v":2,"song":{"trackId":"new"}})", 32), 36, true},
      {"v as text", Chunk(R"({"v":"1","song":{"trackId":"new"}})", 34), 38, true},
      {"no version", Chunk(R"({"song":{"trackId":"new"}})", 26), 0, true},
      {"garbage", Chunk("\x01\x02garbage", 9), 0, true},
      {"not an object", Chunk("[1]", 3), 0, true},
      {"zero bytes", std::vector<uint8_t>(64, 0), 0, true},
      {"0xFF bytes", std::vector<uint8_t>(64, 0xFF), 0, true},
      {"song not an object", Chunk(R"({"v":1,"song":"x"})", 18), 22, true},
  };
  for (const Case& c : cases) {
    framework::IByteChunk chunk;
    chunk.PutBytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
    const size_t before = StateCount();
    EXPECT_EQ(plugin().UnserializeState(chunk, 0), c.expectedEnd) << c.name;
    EXPECT_EQ(StateCount(), before + (c.stateSent ? 1 : 0)) << c.name;
    EXPECT_EQ(LastState()["song"]["trackId"], "keep") << c.name;
  }
  // A zero byte ends the text early; what precedes it still counts.
  std::string withZero = good + std::string(1, '\0') + "junk";
  framework::IByteChunk chunk;
  const std::vector<uint8_t> bytes = Chunk(withZero, static_cast<int32_t>(withZero.size()));
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  plugin().UnserializeState(chunk, 0);
  EXPECT_EQ(LastState()["song"]["trackId"], "new");
}

TEST_F(ZAVROTest, RestoringASongLeavesTheAlignment) {
  plugin().HandleUI({{"cmd", "align.set"}, {"alignment", {{"startPpq", 4}}}});
  OpenEditor();
  const std::string text = R"({"alignment":null,"song":{"trackId":"s"},"v":1})";
  framework::IByteChunk chunk;
  const std::vector<uint8_t> bytes = Chunk(text, static_cast<int32_t>(text.size()));
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  plugin().UnserializeState(chunk, 0);
  EXPECT_EQ(LastState()["song"]["trackId"], "s");
  EXPECT_EQ(LastState()["alignment"]["startPpq"], 4);
}

// A project saved by anything else may hold anything in its song: it is kept as a chosen song is
// (five strings, clipped), so the page never shows more than text.
TEST_F(ZAVROTest, ARestoredSongIsKeptAsAChosenSongIs) {
  OpenEditor();
  const std::string title(300, 't');
  const std::string text = R"({"alignment":null,"song":{"trackId":"s","trackTitle":")" + title +
                           R"(","versionTitle":{"a":1},"projectTitle":[1],"versionId":5,"extra":"x"},"v":1})";
  framework::IByteChunk chunk;
  const std::vector<uint8_t> bytes = Chunk(text, static_cast<int32_t>(text.size()));
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  plugin().UnserializeState(chunk, 0);
  EXPECT_EQ(LastState()["song"], (Json{{"trackId", "s"},
                                       {"versionId", ""},
                                       {"trackTitle", title.substr(0, 200)},
                                       {"versionTitle", ""},
                                       {"projectTitle", ""}}));
}

TEST_F(ZAVROTest, DestroyingWithoutAnIdleTickNeverStartsTheLink) {
  EXPECT_EQ(plugin().Link(), nullptr);
}

}  // namespace
}  // namespace zavro
