// Offline renders: the host calls as fast as it can, so the recorder thread may fall more than a
// ring behind. Offline, the audio thread waits for room instead of dropping frames, until the print
// has ended or the recorder thread has freed nothing for 2 s; in real time it never waits.
//
// The recorder thread is held inside its first event while a render thread pushes far more than
// the ring holds, as fast as it can: a recorder slowed to a stop for a while.

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/print/PrintRecorder.h"
#include "plugin/testing/PrintTestSupport.h"

namespace zavro::offline {
namespace {

using testing::EventLog;
using testing::Gate;
using testing::PrintFiles;
using testing::ReadBytes;
using testing::TempDir;

constexpr int32_t kCallback = 512;
constexpr int kCallbacks = 3000;      // about three rings' worth
constexpr uint64_t kWrap = 1u << 24;  // floats hold every integer below this exactly

const std::string kM3 =
    "Your computer couldn't keep up, so part of the print was lost. Nothing was sent. Try again (for "
    "an offline bounce, print in real time).";
const std::string kCancelled = "The print was cancelled in the ZAVRO plug-in's editor.";

// Waits (guard: 30 s) until `done` holds.
template <typename Done>
bool Eventually(Done done) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The host's audio thread rendering without pause: left = frame counter, right = its negation;
// kCallbacks playing callbacks, then one with the transport stopped. `done` counts the callbacks
// that have returned.
void Render(PrintRecorder& recorder, bool offline, std::atomic<int>& done) {
  std::vector<double> left(kCallback), right(kCallback);
  const double* ch[2] = {left.data(), right.data()};
  Playhead p;
  p.sampleRate = 48000;
  p.bpm = 120;
  p.offline = offline;
  p.playing = true;
  for (int c = 0; c <= kCallbacks; ++c) {
    const uint64_t frame = uint64_t{kCallback} * static_cast<uint64_t>(c);
    for (int32_t i = 0; i < kCallback; ++i) {
      left[i] = static_cast<double>((frame + i) % kWrap);
      right[i] = -left[i];
    }
    p.samplePos = static_cast<double>(frame);
    p.ppq = static_cast<double>(frame) / 24000.0;
    p.playing = c < kCallbacks;
    recorder.Process(ch, 2, kCallback, p);
    done.fetch_add(1, std::memory_order_release);
  }
}

// "" when the file holds the whole render, unbroken.
std::string CheckWholeRender(const std::string& path) {
  const auto bytes = ReadBytes(path, 58);
  if (bytes.size() != 8u * kCallback * kCallbacks) return "size " + std::to_string(bytes.size());
  std::vector<float> s(bytes.size() / 4);
  std::memcpy(s.data(), bytes.data(), bytes.size());
  for (size_t frame = 0; frame < s.size() / 2; ++frame) {
    const float expected = static_cast<float>(frame % kWrap);
    if (s[2 * frame] != expected || s[2 * frame + 1] != -expected) return "wrong at frame " + std::to_string(frame);
  }
  return "";
}

TEST(PrintOffline, TheAudioThreadWaitsForTheRecorderOnlyOffline) {
  enum class Hold { Briefly, UntilTheRenderEnds, Cancel };
  struct Case {
    const char* what;
    bool offline;
    Hold hold;
    const std::string* reason;  // of "print.failed"; null when the print completes
  };
  const Case cases[] = {
      {"offline: the recorder catches up", true, Hold::Briefly, nullptr},
      {"real time: frames are dropped", false, Hold::UntilTheRenderEnds, &kM3},
      {"offline: the recorder frees nothing for 2 s", true, Hold::UntilTheRenderEnds, &kM3},
      {"offline: the print is cancelled meanwhile", true, Hold::Cancel, &kCancelled},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Gate gate;
    EventLog log;
    log.SetHook(gate.Hook());
    PrintRecorder recorder;
    PrintRecorder::Options options;
    options.folder = dir.Path();
    options.send = log.Sink();
    std::string error;
    ASSERT_TRUE(recorder.Arm(options, error)) << error;

    std::atomic<int> done{0};
    std::thread audio(Render, std::ref(recorder), c.offline, std::ref(done));
    ASSERT_TRUE(gate.WaitEntered()) << c.what;
    // The ring is full once the render has pushed as many callbacks as it has slots.
    EXPECT_TRUE(Eventually([&] { return done.load() >= static_cast<int>(PrintRecorder::kRingBlocks); })) << c.what;
    if (c.hold == Hold::UntilTheRenderEnds) {
      EXPECT_TRUE(Eventually([&] { return done.load() == kCallbacks + 1; })) << c.what;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Not a timing check: without the recorder thread, no further callback can find room.
      EXPECT_EQ(done.load(), static_cast<int>(PrintRecorder::kRingBlocks)) << c.what << ": the render did not wait";
      if (c.hold == Hold::Cancel) recorder.Cancel();
    }
    gate.Open();
    audio.join();

    ASSERT_TRUE(log.WaitForCount(2)) << c.what;
    ASSERT_TRUE(testing::WaitForState(recorder, c.reason == &kM3 ? 4 : 0)) << c.what;
    const std::vector<Json> events = log.Events();
    ASSERT_EQ(events.size(), 2u) << c.what;
    if (c.reason) {
      EXPECT_EQ(StringField(events[1], "t"), "print.failed") << c.what;
      EXPECT_EQ(StringField(events[1], "reason"), *c.reason) << c.what;
      EXPECT_TRUE(PrintFiles(dir.Path()).empty()) << c.what;
    } else {
      ASSERT_EQ(StringField(events[1], "t"), "print.ready") << c.what << ": " << DumpJson(events[1]);
      EXPECT_EQ(events[1]["frames"], uint64_t{kCallback} * kCallbacks) << c.what;
      EXPECT_EQ(events[1]["meta"]["offline"], true) << c.what;
      EXPECT_EQ(events[1]["meta"]["discontinuities"], Json::array()) << c.what;
      EXPECT_EQ(CheckWholeRender(recorder.LastFile()), "") << c.what;
    }
  }
}

// Offline, a callback is pushed block by block; the file and "print.ready" must come out exactly as
// in real time, for callbacks of any length, any channel count, and tempo changes and jumps.
TEST(PrintOffline, AnOfflinePrintIsTheSameAsARealTimeOne) {
  struct Call {
    int32_t frames;
    int channels;  // 3: two channels, the second pointer null
    double bpm;
    double jump;  // frames skipped on the timeline before the call
  };
  const Call calls[] = {{700, 2, 120, 0},  {1300, 2, 120, 0}, {1, 1, 120, 0},    {511, 0, 120, 0},
                        {1024, 2, 130, 0}, {600, 3, 130, 4800}, {2049, 2, 130, 0}, {513, 1, 90, 0}};
  std::vector<unsigned char> bytes[2];
  Json ready[2];
  for (const bool offline : {false, true}) {
    TempDir dir;
    EventLog log;
    PrintRecorder recorder;
    PrintRecorder::Options options;
    options.folder = dir.Path();
    options.send = log.Sink();
    std::string error;
    ASSERT_TRUE(recorder.Arm(options, error)) << error;
    Playhead p;
    p.sampleRate = 48000;
    p.offline = offline;
    p.playing = true;
    p.samplePos = 0;
    p.ppq = 0;
    p.bpm = 120;
    uint64_t seed = 7;
    for (const Call& c : calls) {
      p.samplePos += c.jump;
      p.ppq += c.jump / 48000 * p.bpm / 60;
      p.bpm = c.bpm;
      std::vector<double> left(static_cast<size_t>(c.frames)), right(static_cast<size_t>(c.frames));
      for (size_t i = 0; i < left.size(); ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        left[i] = static_cast<double>(static_cast<int64_t>(seed)) / 9223372036854775808.0;
        right[i] = 0.5 - left[i];
      }
      const double* ch[2] = {left.data(), c.channels == 3 ? nullptr : right.data()};
      recorder.Process(ch, c.channels == 3 ? 2 : c.channels, c.frames, p);
      p = Advanced(p, c.frames);
    }
    p.playing = false;
    recorder.Process(static_cast<const double* const*>(nullptr), 0, 64, p);
    ASSERT_TRUE(log.WaitForCount(2)) << offline;
    ready[offline] = log.Events()[1];
    ASSERT_EQ(StringField(ready[offline], "t"), "print.ready") << offline;
    bytes[offline] = ReadBytes(recorder.LastFile());
    EXPECT_EQ(ready[offline]["meta"]["offline"], offline);
    Json& meta = ready[offline]["meta"];
    for (const char* key : {"offline", "startedAt", "endedAt"}) meta.erase(key);
    meta["start"].erase("offline");
    meta["end"].erase("offline");
    ready[offline].erase("printId");
    ready[offline].erase("file");
  }
  EXPECT_EQ(bytes[1].size(), 58u + 8u * (700 + 1300 + 1 + 511 + 1024 + 600 + 2049 + 513));
  EXPECT_TRUE(bytes[0] == bytes[1]);
  EXPECT_EQ(ready[0]["meta"]["discontinuities"].size(), 3u);  // the tempo changes and the jump
  EXPECT_EQ(ready[0], ready[1]);
}

}  // namespace
}  // namespace zavro::offline
