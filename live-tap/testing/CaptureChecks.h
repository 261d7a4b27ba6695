#pragma once
// What the capture tests share: the world they start from, its object log (every audio object the
// world created must be destroyed again), and the audio a capture must write for it
// (SimulatedSignal.h).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Json.h"
#include "live-tap/platform/simulated/SimulatedSignal.h"

namespace zavro::livetap::testing {

// A Mac with one app (pid 500) playing a 440 Hz tone on 48 kHz speakers, and two other outputs:
// headphones with two input streams of their own, and a studio interface at 44.1 kHz.
inline Json baseWorld() {
  return Json::parse(R"({
    "macos": "14.4.1",
    "devices": [{"uid": "Speakers", "rate": 48000},
                {"uid": "Headphones", "rate": 48000, "inputStreams": 2},
                {"uid": "Studio", "rate": 44100}],
    "defaultOutput": "Speakers",
    "processes": [
      {"pid": 500, "app": {"name": "Music", "bundleId": "com.example.music"},
       "bundleId": "com.example.music", "audio": {"tone": 440, "playing": true}}
    ]})");
}

// A fresh path for a world's object log, removed with the object.
class ObjectLog {
 public:
  ObjectLog() {
    static int n = 0;
    path_ = "/tmp/livetap-objects-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".log";
  }
  ~ObjectLog() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

  // `world`, logging its audio objects here.
  Json into(Json world) const {
    world["objectLog"] = path_;
    return world;
  }

  // Every audio object the world created was destroyed again.
  void expectNothingLeft() const {
    std::ifstream in(path_);
    std::multiset<std::string> open;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string verb, kind, id;
      words >> verb >> kind >> id;
      if (verb == "create") open.insert(kind + " " + id);
      if (verb == "destroy") open.erase(kind + " " + id);
    }
    EXPECT_TRUE(open.empty()) << "left behind: " << (open.empty() ? "" : *open.begin());
  }

 private:
  std::string path_;
};

// The world's tap frame of each stereo frame in `samples`, which must follow the world's signal
// for `tones` at `rate` (SimulatedSignal.h): each frame is the next tap frame or, after a gap (a
// chunk the queue refused, a pause), a later one, found by both channels at once. A frame that is
// neither fails the test (the result then stops there).
inline std::vector<std::int64_t> tapFramesOf(const std::vector<float>& samples,
                                             const std::vector<double>& tones, double rate) {
  const auto expected = [&](std::int64_t k, int channel) {
    float sum = 0;
    for (double tone : tones) sum += simulatedSample(tone, rate, k, channel);
    return sum;
  };
  const auto matches = [&](std::size_t i, std::int64_t k) {
    return samples[i] == expected(k, 0) && samples[i + 1] == expected(k, 1);
  };
  std::vector<std::int64_t> frames;
  EXPECT_EQ(samples.size() % 2, 0u) << "only whole stereo frames";
  std::int64_t k = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2, ++k) {
    if (!matches(i, k)) {
      // Ten seconds ahead at most: far longer than any gap the tests make.
      const std::int64_t last = k + static_cast<std::int64_t>(rate) * 10;
      while (k < last && !matches(i, k)) ++k;
      if (k == last) {
        ADD_FAILURE() << "frame " << i / 2 << " is no frame of the world's signal";
        return frames;
      }
    }
    frames.push_back(k);
  }
  return frames;
}

// How many times `frames` jumps forward instead of going on by one.
inline std::int64_t gapsIn(const std::vector<std::int64_t>& frames) {
  std::int64_t gaps = frames.empty() || frames.front() == 0 ? 0 : 1;
  for (std::size_t i = 1; i < frames.size(); ++i) gaps += frames[i] != frames[i - 1] + 1 ? 1 : 0;
  return gaps;
}

}  // namespace zavro::livetap::testing
