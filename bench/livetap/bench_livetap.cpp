// The capture's IO block itself (its counters, tap buffer selection, then interleaving to stereo
// into the writer's queue while metering, and the offer) for 480 frames of non-interleaved
// stereo, against a plain interleaving copy of the same samples. The program prints the ratio of
// the two at the end, and what each costs per second of captured 48 kHz stereo (100 callbacks).
// Target: at most 2x the copy.
//
// The writer's turn (take) runs every few callbacks, the way the real writer drains the queue
// while the callback keeps running. It stays inside the timed loop: it is a few integer updates
// under the lock, far cheaper than pausing the timer around it, which costs tens of nanoseconds
// per callback here and would swamp the callback's own time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "live-tap/LiveTapCore/DropQueue.h"
#include "live-tap/LiveTapCore/TapBuffers.h"
#include "live-tap/platform/simulated/SimulatedMac.h"
#include "live-tap/testing/CaptureTestAccess.h"

namespace {

using namespace zavro::livetap;

constexpr std::size_t kFrames = 480;
constexpr double kCallbacksPerSecond = 48000.0 / kFrames;
constexpr int kCallbacksPerDrain = 32;  // 32 × 3840 bytes stay below the queue's capacity

struct Source {
  std::vector<float> left = wave(0.0f);
  std::vector<float> right = wave(1.0f);
  InputBuffer input[2] = {{left.data(), kFrames * sizeof(float), 1},
                          {right.data(), kFrames * sizeof(float), 1}};

  static std::vector<float> wave(float phase) {
    std::vector<float> w(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) w[i] = 0.8f * std::sin(phase + 0.05f * float(i));
    return w;
  }
};

// A capture session on a simulated Mac, as the program makes it (the IO block does not depend
// on the platform).
struct Session {
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Capture> capture;

  Session() {
    SystemDescription description;
    std::string reason;
    if (!parseSystemDescription(R"({"macos": "14.4"})", description, reason)) std::abort();
    platform = std::make_unique<SimulatedMac>(description);
    capture = std::make_unique<Capture>(*platform, 500, Streams{});
    CaptureTestAccess::setStreams(*capture, 0, 2);
  }
};

// Kept out of line so each shows up as one function under callgrind.
[[gnu::noinline]] void tapCallback(std::span<const InputBuffer> input, Capture& capture) {
  CaptureTestAccess::onAudio(capture, input);
}

[[gnu::noinline]] void plainInterleave(const float* left, const float* right, float* out,
                                       std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

void drain(DropQueue& queue) { (void)queue.take(DropQueue::Clock::now()); }

void BM_TapCallback(benchmark::State& state) {
  Source source;
  static Session session;
  DropQueue& queue = CaptureTestAccess::queue(*session.capture);
  int sinceDrain = 0;
  for (auto _ : state) {
    tapCallback(source.input, *session.capture);
    if (++sinceDrain == kCallbacksPerDrain) {
      drain(queue);
      sinceDrain = 0;
    }
  }
  state.counters["dropped"] = static_cast<double>(queue.dropped());
  state.SetBytesProcessed(state.iterations() * kFrames * 2 * sizeof(float));
}
BENCHMARK(BM_TapCallback);

void BM_PlainInterleave(benchmark::State& state) {
  Source source;
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    plainInterleave(source.left.data(), source.right.data(), out.data(), kFrames);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFrames * 2 * sizeof(float));
}
BENCHMARK(BM_PlainInterleave);

// Prints as usual, then the callback's time as a multiple of the copy's: from the medians when
// the run has repetitions (the steadier figure on a busy machine), else from the single runs.
//   bench_livetap --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      if (run.run_type == Run::RT_Iteration) single_[run.run_name.function_name] = times;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_[run.run_name.function_name] = times;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const bool medians = median_.size() == 2;
    const auto& times = medians ? median_ : single_;
    const auto callback = times.find("BM_TapCallback");
    const auto copy = times.find("BM_PlainInterleave");
    if (callback == times.end() || copy == times.end() || copy->second.real <= 0 ||
        copy->second.cpu <= 0) {
      return;
    }
    std::printf("ratio tap callback / plain interleave (%s): %.2f real time, %.2f CPU time "
                "(target <= 2)\n",
                medians ? "medians" : "single runs", callback->second.real / copy->second.real,
                callback->second.cpu / copy->second.cpu);
    // Benchmark times are in nanoseconds per callback here.
    std::printf("per second of captured 48 kHz stereo: IO block %.1f us CPU (%.4f %% of a core), "
                "plain copy %.1f us CPU\n",
                callback->second.cpu * kCallbacksPerSecond / 1000,
                callback->second.cpu * kCallbacksPerSecond / 1e7,
                copy->second.cpu * kCallbacksPerSecond / 1000);
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  std::map<std::string, Times> single_;
  std::map<std::string, Times> median_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
