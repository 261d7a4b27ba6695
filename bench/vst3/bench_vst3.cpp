// One host callback of 512 stereo frames in 32-bit samples, through the module's process call as
// a host makes it (loaded through the exported entry points, transport playing), against two
// floors measured in the same run: the least a plug-in that hands its audio to another thread must
// do, that is copy the host's input to its output and convert the frames into one interleaved
// 32-bit block; once into the same buffer every time, and once into a fresh slot of a ring that a
// consumer thread reads, as the plug-in's blocks are.
//
// Two plug-in cases, both through the bundle that ships: the live gate closed (a plain instance),
// and open: a second instance linked to the reference desktop app, run in this process on the
// plug-in's bridge folder (AppLink), which asks for live audio as soon as the plug-in connects; the
// plug-in's link thread then drains the live ring while the benchmark runs. The gate is known open
// once the app's message log shows live audio (only the second instance ever links). Every case runs in bursts of 128 callbacks with a pause
// between them, which the open case needs for the link thread to catch up, so that every measured
// callback really hands its blocks over (the ring holds 512).
//
// Prints the ratios against both floors after the run (medians with --benchmark_repetitions=N).
// `bench_vst3 --callgrind KIND N` instead runs N callbacks of KIND (floor, closed, open) inside
// RunFloorCallbacks / RunPluginCallbacks, for
//   valgrind --tool=callgrind --toggle-collect=RunPluginCallbacks bench_vst3 --callgrind open 200
// whose instruction count divided by N + 1 is the cost of one callback (see callgrind.sh).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Json.h"
#include "common/testing/TempDir.h"
#include "tools/headless-host/AppLink.h"
#include "tools/headless-host/PluginInstance.h"

namespace {

using namespace zavro::host;
using namespace zavro::vst3;

constexpr int kFrames = 512;

// The host's side of one callback: its buffers, ProcessData and context.
struct HostBlock {
  HostBlock() : in(2, std::vector<float>(kFrames)), out(2, std::vector<float>(kFrames)), interleaved(2 * kFrames) {
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < kFrames; ++i) in[c][i] = static_cast<float>((i * 37 + c * 11) % 200) / 100.0f - 1.0f;
      inPtrs[c] = in[c].data();
      outPtrs[c] = out[c].data();
    }
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs;
    outBus.channelBuffers32 = outPtrs;
    context.state = kPlaying | kTempoValid | kTimeSigValid | kProjectTimeMusicValid | kBarPositionValid;
    context.sampleRate = 48000;
    context.projectTimeSamples = 96000;
    context.projectTimeMusic = 4.0;
    context.barPositionMusic = 4.0;
    context.tempo = 120;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = kFrames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;
  }
  std::vector<std::vector<float>> in, out;
  std::vector<float> interleaved;
  float* inPtrs[2];
  float* outPtrs[2];
  AudioBusBuffers inBus{}, outBus{};
  ProcessContext context{};
  ProcessData data{};
};

// The floor's callback, interleaving into `dst` (the host block's own buffer unless given).
__attribute__((noinline)) void FloorCallback(HostBlock& b, float* dst = nullptr) {
  for (int c = 0; c < 2; ++c) std::memcpy(b.outPtrs[c], b.inPtrs[c], sizeof(float) * kFrames);
  if (!dst) dst = b.interleaved.data();
  const float* l = b.inPtrs[0];
  const float* r = b.inPtrs[1];
  for (int i = 0; i < kFrames; ++i) {
    dst[2 * i] = l[i];
    dst[2 * i + 1] = r[i];
  }
}

// The second floor really hands its blocks to another thread, as the plug-in does with the gate
// open: each callback fills a fresh slot of a ring as large as the plug-in's (512 blocks), and a
// consumer thread reads every published block every 5 ms, as the link thread does. Writing into
// lines another core has just read costs time the first floor never pays.
class HandoffFloor {
 public:
  static constexpr uint64_t kSlots = 512;
  HandoffFloor() : slots_(kSlots * 2 * kFrames) {
    consumer_ = std::thread([this] { Consume(); });
  }
  ~HandoffFloor() {
    stop_.store(true);
    consumer_.join();
  }
  // The slot to fill, or null when the consumer is a whole ring behind.
  float* Slot() {
    const uint64_t h = head_.load(std::memory_order_relaxed);
    if (h - tail_.load(std::memory_order_acquire) >= kSlots) return nullptr;
    return &slots_[(h % kSlots) * 2 * kFrames];
  }
  void Commit() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  void Consume() {
    while (!stop_.load()) {
      const uint64_t h = head_.load(std::memory_order_acquire);
      for (uint64_t t = tail_.load(std::memory_order_relaxed); t < h; ++t) {
        const float* s = &slots_[(t % kSlots) * 2 * kFrames];
        float sum = 0;
        for (int i = 0; i < 2 * kFrames; ++i) sum += s[i];
        benchmark::DoNotOptimize(sum);
        tail_.store(t + 1, std::memory_order_release);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<float> slots_;
  std::atomic<uint64_t> head_{0}, tail_{0};
  std::atomic<bool> stop_{false};
  std::thread consumer_;
};

// The loaded module with two started instances: `closed` never streams, `open` streams to the app.
struct Loaded {
  // The module and the instance that never links, made before the app is there.
  bool Open() {
    std::string error;
    module = BundleModule::Open(ZAVRO_BUNDLE, error);
    if (module) {
      const auto classes = module->Classes();
      if (!classes.empty()) cid = classes[0].cid;
      closed = Make(error, /*linked=*/false);
    }
    return Made(closed, error);
  }
  bool OpenLinked() {
    std::string error;
    open = Make(error, /*linked=*/true);
    return Made(open, error);
  }
  static bool Made(const std::unique_ptr<PluginInstance>& p, const std::string& error) {
    if (!p) std::fprintf(stderr, "bench_vst3: cannot run %s: %s\n", ZAVRO_BUNDLE, error.c_str());
    return p != nullptr;
  }
  // An unlinked instance never goes live: its link would start on its first idle tick, 20 ms
  // after initialize, so terminating it once it is started (which stops the tick) keeps it off
  // the app. It still processes as a started instance does.
  std::unique_ptr<PluginInstance> Make(std::string& error, bool linked) {
    auto p = PluginInstance::Create(*module, cid, host, error);
    ProcessConfig config;
    config.maxBlock = kFrames;
    if (p && !p->Start(config, error)) p.reset();
    if (p && !linked) p->Component().terminate();
    return p;
  }
  // Feeds `open` at about real-time pace until `app` logs live audio from it (or `seconds` pass).
  bool WaitForLive(const AppLink& app, double seconds) {
    HostBlock b;
    const std::string log = app.OutDir() + "/messages.jsonl";
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 10; ++i) {
        open->Process(b.data);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (zavro::testing::ReadFile(log).find(R"("kind":"audio")") != std::string::npos) {
        live = true;
        return true;
      }
    }
    return false;
  }
  HostContext host{"Ardour"};
  std::unique_ptr<BundleModule> module;
  Uid cid{};
  std::unique_ptr<PluginInstance> closed, open;
  bool live = false;
};

Loaded* loaded = nullptr;

// Every case runs in bursts of 128 callbacks with a 40 ms pause between them, which the open case
// needs for the link thread to drain the ring (it holds 512 blocks). The others pause the same
// way, so that all of them start each burst equally cold.
constexpr int kBurst = 128;
constexpr int64_t kIterations = kBurst * 64;

void PauseBetweenBursts(benchmark::State& state, int64_t& n) {
  if (++n % kBurst != 0) return;
  state.PauseTiming();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  state.ResumeTiming();
}

void BM_Floor(benchmark::State& state) {
  HostBlock b;
  int64_t n = 0;
  for (auto _ : state) {
    PauseBetweenBursts(state, n);
    FloorCallback(b);
    benchmark::DoNotOptimize(b.interleaved.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Floor)->Iterations(kIterations);

void BM_FloorHandedOver(benchmark::State& state) {
  HostBlock b;
  HandoffFloor handoff;
  int64_t n = 0;
  for (auto _ : state) {
    PauseBetweenBursts(state, n);
    float* slot = handoff.Slot();
    FloorCallback(b, slot);
    if (slot) handoff.Commit();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorHandedOver)->Iterations(kIterations);

void RunPlugin(benchmark::State& state, PluginInstance& plugin) {
  HostBlock b;
  int64_t n = 0;
  for (auto _ : state) {
    PauseBetweenBursts(state, n);
    if (plugin.Process(b.data) != kResultOk) state.SkipWithError("process failed");
    benchmark::ClobberMemory();
  }
}

void BM_PluginGateClosed(benchmark::State& state) { RunPlugin(state, *loaded->closed); }
BENCHMARK(BM_PluginGateClosed)->Iterations(kIterations);

void BM_PluginGateOpen(benchmark::State& state) {
  if (!loaded->live) return state.SkipWithError("the live gate did not open (no link to the reference app)");
  RunPlugin(state, *loaded->open);
}
BENCHMARK(BM_PluginGateOpen)->Iterations(kIterations);

// Keeps each benchmark's CPU time per iteration (the median when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        cpuNs[name] = r.GetAdjustedCPUTime();
        medians.insert(name);
      } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && medians.count(name) == 0) {
        cpuNs[name] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuNs;
  std::set<std::string> medians;
};

}  // namespace

extern "C" __attribute__((noinline)) void RunFloorCallbacks(HostBlock* b, int n) {
  for (int i = 0; i < n; ++i) FloorCallback(*b);
}

extern "C" __attribute__((noinline)) void RunPluginCallbacks(PluginInstance* p, HostBlock* b, int n) {
  for (int i = 0; i < n; ++i) p->Process(b->data);
}

int main(int argc, char** argv) {
  Loaded l;
  if (!l.Open()) return 1;
  AppLink app;
  std::string why;
  if (!app.Start(why)) std::fprintf(stderr, "bench_vst3: no reference app (%s); the gate stays closed\n", why.c_str());
  if (!l.OpenLinked()) return 1;
  loaded = &l;
  if (app.Running() && !l.WaitForLive(app, 60)) std::fprintf(stderr, "bench_vst3: the live gate did not open\n");
  if (argc == 4 && std::strcmp(argv[1], "--callgrind") == 0) {
    HostBlock b;
    const std::string kind = argv[2];
    const int n = std::atoi(argv[3]);
    PluginInstance* p = kind == "open" ? l.open.get() : l.closed.get();
    if (kind == "open") std::this_thread::sleep_for(std::chrono::seconds(1));  // let the ring drain
    if (kind == "floor") {
      RunFloorCallbacks(&b, 1);  // first-touch effects in the first callback, like the others
      RunFloorCallbacks(&b, n);
    } else {
      RunPluginCallbacks(p, &b, 1);
      RunPluginCallbacks(p, &b, n);
    }
    return kind == "open" && !l.live ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string suffix = "/iterations:" + std::to_string(kIterations);
  const double floor = reporter.cpuNs["BM_Floor" + suffix];
  const double handedOver = reporter.cpuNs["BM_FloorHandedOver" + suffix];
  const double closed = reporter.cpuNs["BM_PluginGateClosed" + suffix];
  const double open = reporter.cpuNs["BM_PluginGateOpen" + suffix];
  if (floor > 0 && handedOver > 0) {
    std::printf("\nCPU time per callback, ratio to the floor (target with the gate open: <= 2.00)\n");
    std::printf("                    floor   floor handing its blocks over\n");
    std::printf("  live gate closed: %5.2f   %5.2f\n", closed / floor, closed / handedOver);
    if (open > 0) std::printf("  live gate open:   %5.2f   %5.2f\n", open / floor, open / handedOver);
  }
  benchmark::Shutdown();
  return 0;
}
