// One host callback of 512 stereo frames in 32-bit samples, through the module's process call as
// a host makes it (loaded through the exported entry points, transport playing), against the
// floor: the least a plug-in that hands its audio to another thread must do, that is copy the
// host's input to its output and convert the frames into one interleaved 32-bit block.
//
// Two plug-in cases: the live gate closed (a plain instance), and open: a second instance linked to
// the reference desktop app, run in this process on the plug-in's bridge folder (AppLink), which
// asks for live audio as soon as the plug-in connects; the plug-in's link thread then drains the live ring while the
// benchmark runs. The open case pauses the clock every 128 callbacks to let the link thread catch
// up, so that every measured callback really hands its blocks over (the ring holds 512).
//
// Prints the ratios against the floor after the run. `bench_vst3 --callgrind KIND N` instead runs
// N callbacks of KIND (floor, closed, open) inside RunFloorCallbacks / RunPluginCallbacks, for
//   valgrind --tool=callgrind --toggle-collect=RunPluginCallbacks bench_vst3 --callgrind open 200
// whose instruction count divided by N + 1 is the cost of one callback (see callgrind.sh).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/core/Json.h"
#include "tools/headless-host/AppLink.h"
#include "tools/headless-host/EditorProbe.h"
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

// The floor's callback.
__attribute__((noinline)) void FloorCallback(HostBlock& b) {
  for (int c = 0; c < 2; ++c) std::memcpy(b.outPtrs[c], b.inPtrs[c], sizeof(float) * kFrames);
  float* dst = b.interleaved.data();
  const float* l = b.inPtrs[0];
  const float* r = b.inPtrs[1];
  for (int i = 0; i < kFrames; ++i) {
    dst[2 * i] = l[i];
    dst[2 * i + 1] = r[i];
  }
}

// The loaded module with two started instances: `closed` never streams, `open` streams to the app.
struct Loaded {
  bool Open() {
    EnableTestHooks();
    std::string error;
    module = BundleModule::Open(ZAVRO_BUNDLE, error);
    if (module) {
      const auto classes = module->Classes();
      if (!classes.empty()) cid = classes[0].cid;
      closed = Make(error, /*linked=*/false);
      open = Make(error, /*linked=*/true);
    }
    if (!closed || !open) {
      std::fprintf(stderr, "bench_vst3: cannot run %s: %s\n", ZAVRO_BUNDLE, error.c_str());
      return false;
    }
    return true;
  }
  // An unlinked instance never goes live: its link would start on its first idle tick, 20 ms
  // after initialize, so terminating at once (which stops the tick) keeps it off the app.
  std::unique_ptr<PluginInstance> Make(std::string& error, bool linked) {
    auto p = PluginInstance::Create(*module, cid, host, error);
    if (p && !linked) p->Component().terminate();
    ProcessConfig config;
    config.maxBlock = kFrames;
    if (p && !p->Start(config, error)) p.reset();
    return p;
  }
  // Feeds `open` at about real-time pace until its editor state says "live" (or `seconds` pass).
  bool WaitForLive(double seconds) {
    if (open->TestHooks() == nullptr || open->TestHooks()->openEditor(&probe) != kResultOk) return false;
    open->TestHooks()->pageLoaded();
    HostBlock b;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      open->Process(b.data);
      if (zavro::StringField(zavro::ParseJson(probe.LastStateEntry("live")), "state") == "live") {
        live = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  ~Loaded() {
    if (open && open->TestHooks()) open->TestHooks()->closeEditor();
  }
  HostContext host{"Ardour"};
  std::unique_ptr<BundleModule> module;
  Uid cid{};
  std::unique_ptr<PluginInstance> closed, open;
  EditorProbe probe;
  bool live = false;
};

Loaded* loaded = nullptr;

void BM_Floor(benchmark::State& state) {
  HostBlock b;
  for (auto _ : state) {
    FloorCallback(b);
    benchmark::DoNotOptimize(b.interleaved.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Floor);

void BM_PluginGateClosed(benchmark::State& state) {
  HostBlock b;
  for (auto _ : state) {
    if (loaded->closed->Process(b.data) != kResultOk) state.SkipWithError("process failed");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PluginGateClosed);

void BM_PluginGateOpen(benchmark::State& state) {
  if (!loaded->live) {
    state.SkipWithError("the live gate did not open (no link to the reference app)");
    return;
  }
  HostBlock b;
  int64_t n = 0;
  for (auto _ : state) {
    if (++n % 128 == 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the link thread drains the ring
      state.ResumeTiming();
    }
    if (loaded->open->Process(b.data) != kResultOk) state.SkipWithError("process failed");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PluginGateOpen)->Iterations(128 * 64);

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
  AppLink app;
  std::string why;
  if (!app.Start(why)) std::fprintf(stderr, "bench_vst3: no reference app (%s); the gate stays closed\n", why.c_str());
  Loaded l;
  if (!l.Open()) return 1;
  loaded = &l;
  if (app.Running() && !l.WaitForLive(60)) std::fprintf(stderr, "bench_vst3: the live gate did not open\n");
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
  const double floor = reporter.cpuNs["BM_Floor"];
  const double closed = reporter.cpuNs["BM_PluginGateClosed"];
  const double open = reporter.cpuNs["BM_PluginGateOpen/iterations:8192"];
  if (floor > 0) {
    std::printf("\nCPU time per callback, ratio to the floor (target with the gate open: <= 2.00)\n");
    std::printf("  live gate closed: %.2f\n", closed / floor);
    if (open > 0) std::printf("  live gate open:   %.2f\n", open / floor);
  }
  benchmark::Shutdown();
  return 0;
}
