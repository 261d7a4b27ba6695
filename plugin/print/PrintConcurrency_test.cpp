// Arm, Stop, Cancel, the queries and destruction on the main thread against an audio thread that
// never stops calling Process. Checked by invariants, not timing: every file that a "print.ready"
// names exists with the size it reports and holds one unbroken stretch of the audio thread's signal;
// nothing else is left on disk; every print's events come in a valid order, and every print that
// was announced is also ended for the app.

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "plugin/print/PrintRecorder.h"
#include "plugin/testing/PrintTestSupport.h"

namespace zavro {
namespace {

using testing::EventLog;
using testing::FileSize;
using testing::PrintFiles;
using testing::ReadBytes;
using testing::TempDir;

constexpr int32_t kCallback = 256;
constexpr uint64_t kWrap = 1u << 24;  // floats hold every integer below this exactly

// The audio thread's signal: left = frame counter, right = its negation.
void AudioThread(PrintRecorder& recorder, const std::atomic<bool>& running) {
  std::vector<double> left(kCallback), right(kCallback);
  const double* ch[2] = {left.data(), right.data()};
  uint64_t frame = 0;
  for (uint64_t callback = 0; running.load(std::memory_order_relaxed); ++callback) {
    for (int32_t i = 0; i < kCallback; ++i) {
      left[i] = static_cast<double>((frame + i) % kWrap);
      right[i] = -left[i];
    }
    Playhead p;
    p.sampleRate = 48000;
    p.bpm = 120;
    p.samplePos = static_cast<double>(frame);
    p.ppq = static_cast<double>(frame) / 24000.0;
    p.playing = (callback / 60) % 4 != 3;  // plays 180 callbacks, then stops for 60
    recorder.Process(ch, 2, kCallback, p);
    frame += kCallback;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

// "" when the file holds one unbroken stretch of the signal.
std::string CheckSignal(const std::string& path) {
  const auto bytes = ReadBytes(path, 58);
  std::vector<float> s(bytes.size() / 4);
  std::memcpy(s.data(), bytes.data(), s.size() * 4);
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    if (s[i + 1] != -s[i]) return "channels disagree at " + std::to_string(i / 2);
    if (i >= 2) {
      const uint64_t expected = (static_cast<uint64_t>(s[i - 2]) + 1) % kWrap;
      if (static_cast<uint64_t>(s[i]) != expected) return "gap at frame " + std::to_string(i / 2);
    }
  }
  return "";
}

TEST(PrintConcurrency, MainThreadCommandsAgainstARunningAudioThread) {
  for (unsigned round = 0; round < 4; ++round) {
    TempDir dir;
    EventLog log;
    std::mt19937 random(round);
    {
      auto recorder = std::make_unique<PrintRecorder>();
      std::atomic<bool> running{true};
      std::thread audio(AudioThread, std::ref(*recorder), std::cref(running));
      for (int op = 0; op < 60; ++op) {
        PrintRecorder::Options options;
        options.folder = dir.Path();
        options.title = "Stress";
        options.send = log.Sink();
        std::string error;
        switch (random() % 8) {
          case 0: case 1: case 2: recorder->Arm(options, error); break;
          case 3: recorder->Stop(); break;
          case 4: recorder->Cancel(); break;
          default:
            (void)recorder->State();
            (void)recorder->SecondsRecorded();
            (void)recorder->LastError();
            (void)recorder->LastFile();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
      }
      // The host stops calling before the plug-in goes away; whatever print runs is ended.
      running.store(false);
      audio.join();
    }

    std::map<std::string, std::vector<std::string>> byPrint;
    size_t ready = 0;
    for (const Json& e : log.Events()) {
      const std::string type = StringField(e, "t");
      byPrint[StringField(e, "printId")].push_back(type);
      if (type != "print.ready") continue;
      ++ready;
      const std::string path = dir.File(StringField(e, "file"));
      EXPECT_EQ(FileSize(path), 58 + 8 * e["frames"].get<uint64_t>()) << path;
      EXPECT_EQ(CheckSignal(path), "") << path;
    }
    for (const auto& [id, types] : byPrint) {
      const bool valid = types == std::vector<std::string>{"print.failed"} ||
                         types == std::vector<std::string>{"print.started", "print.ready"} ||
                         types == std::vector<std::string>{"print.started", "print.failed"};
      EXPECT_TRUE(valid) << id << ": " << ::testing::PrintToString(types);
    }
    EXPECT_EQ(PrintFiles(dir.Path()).size(), ready) << "round " << round;
    EXPECT_EQ(dir.Names().size(), ready) << "round " << round;
  }
}

}  // namespace
}  // namespace zavro
