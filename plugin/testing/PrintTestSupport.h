#pragma once
// Test helpers for prints: file bytes, an event collector and a host that plays a known signal
// through PrintRecorder::Process. Scratch folders are TempDirs (included here for every print test).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/Json.h"
#include "common/testing/TempDir.h"
#include "plugin/audio/Playhead.h"
#include "plugin/print/PrintRecorder.h"

namespace zavro::testing {

std::vector<unsigned char> ReadBytes(const std::string& path, size_t offset = 0, size_t count = SIZE_MAX);
uint64_t FileSize(const std::string& path);
uint32_t U32At(const std::vector<unsigned char>& b, size_t offset);
uint16_t U16At(const std::vector<unsigned char>& b, size_t offset);

// Collects the recorder's events; safe to feed from the recorder thread.
class EventLog {
 public:
  std::function<void(const std::string&)> Sink();
  std::vector<Json> Events() const;
  std::vector<std::string> Types() const;
  // Waits (up to a generous guard time) until `count` events have arrived.
  bool WaitForCount(size_t count) const;
  // Called on the recorder thread before the event is stored; may block it.
  void SetHook(std::function<void(const Json&)> hook) { hook_ = std::move(hook); }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Json> events_;
  std::function<void(const Json&)> hook_;
};

// Holds the recorder thread inside the first event it sends until Open is called.
class Gate {
 public:
  ~Gate() { Open(); }
  std::function<void(const Json&)> Hook();
  // Waits (up to the guard time) until the recorder thread is held.
  bool WaitEntered();
  void Open();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// Polls until the recorder is in `state` (guard time: 20 s). Returns false on time-out.
bool WaitForState(const PrintRecorder& recorder, int state);

// Plays a deterministic stereo signal through Process, one callback at a time, with a transport that
// advances like a host's at 120 bpm. Keeps every sample it played while the transport ran, as the
// float the recorder must have written.
class Host {
 public:
  explicit Host(double sampleRate = 48000) : sampleRate_(sampleRate) {}

  // One callback of `frames` frames with the transport playing and `channels` input channels (the
  // second channel differs from the first). Returns the callback's playhead.
  Playhead Play(PrintRecorder& recorder, int32_t frames, int channels = 2);
  // One callback with the transport stopped.
  Playhead Stop(PrintRecorder& recorder, int32_t frames = 256);
  // Moves the host's timeline (for position jumps).
  void Jump(double frames) {
    samplePos_ += frames;
    ppq_ += bpm_ / 60.0 * frames / sampleRate_;
  }
  void SetTempo(double bpm) { bpm_ = bpm; }

  Playhead Now(bool playing) const;
  // Interleaved stereo floats of every playing callback since `Clear`.
  const std::vector<float>& Played() const { return played_; }
  void Clear() { played_.clear(); }

 private:
  double sampleRate_;
  double samplePos_ = 96000;
  double ppq_ = 8;
  double bpm_ = 120;
  uint64_t seed_ = 0x9E3779B97F4A7C15ull;
  std::vector<double> left_, right_;
  std::vector<float> played_;
};

// True when `text` has the shape of `pattern`: '#' stands for a decimal digit, '%' for a lowercase
// hexadecimal digit, every other character for itself.
bool HasShape(const std::string& text, const std::string& pattern);

// Every ".partial" or ".wav" in the folder.
std::vector<std::string> PrintFiles(const std::string& folder);

}  // namespace zavro::testing
