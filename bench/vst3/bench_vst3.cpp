// One host callback of 512 stereo frames in 32-bit samples, through the module's process call as
// a host makes it (loaded through the exported entry points, transport playing), against the
// floor: the least a plug-in that hands its audio to another thread must do, that is copy the
// host's input to its output and convert the frames into one interleaved 32-bit block.
//
// Prints the ratio plug-in / floor after the run. `bench_vst3 --callgrind floor|plugin N` instead
// runs N callbacks of one kind inside RunFloorCallbacks / RunPluginCallbacks, for
//   valgrind --tool=callgrind --toggle-collect=RunFloorCallbacks bench_vst3 --callgrind floor 1000
// whose instruction count divided by N is the cost of one callback (see callgrind.sh).
//
// The live gate (streaming to the desktop app) is closed here; the gate-open case needs a
// connected link client with streaming set and is still to come.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The loaded module with one started instance.
struct Loaded {
  bool Open() {
    std::string error;
    module = BundleModule::Open(ZAVRO_BUNDLE, error);
    if (module) {
      const auto classes = module->Classes();
      if (!classes.empty()) plugin = PluginInstance::Create(*module, classes[0].cid, host, error);
    }
    ProcessConfig config;
    config.maxBlock = kFrames;
    if (!plugin || !plugin->Start(config, error)) {
      std::fprintf(stderr, "bench_vst3: cannot run %s: %s\n", ZAVRO_BUNDLE, error.c_str());
      return false;
    }
    return true;
  }
  HostContext host{"Ardour"};
  std::unique_ptr<BundleModule> module;
  std::unique_ptr<PluginInstance> plugin;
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
    if (loaded->plugin->Process(b.data) != kResultOk) state.SkipWithError("process failed");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PluginGateClosed);

// Keeps each benchmark's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) cpuNs[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpuNs;
};

}  // namespace

extern "C" __attribute__((noinline)) void RunFloorCallbacks(HostBlock* b, int n) {
  for (int i = 0; i < n; ++i) FloorCallback(*b);
}

extern "C" __attribute__((noinline)) void RunPluginCallbacks(HostBlock* b, int n) {
  for (int i = 0; i < n; ++i) loaded->plugin->Process(b->data);
}

int main(int argc, char** argv) {
  Loaded l;
  if (!l.Open()) return 1;
  loaded = &l;
  if (argc == 4 && std::strcmp(argv[1], "--callgrind") == 0) {
    HostBlock b;
    const int n = std::atoi(argv[3]);
    RunPluginCallbacks(&b, 1);  // first-touch effects stay out of the count below
    RunFloorCallbacks(&b, 1);
    if (std::strcmp(argv[2], "floor") == 0) {
      RunFloorCallbacks(&b, n);
    } else {
      RunPluginCallbacks(&b, n);
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double floor = reporter.cpuNs["BM_Floor"];
  const double closed = reporter.cpuNs["BM_PluginGateClosed"];
  if (floor > 0 && closed > 0) {
    std::printf("\nratio plug-in (gate closed) / floor: %.2f  (target for the gate-open case: <= 2.00)\n",
                closed / floor);
    std::printf("gate open: not measured yet (needs a streaming link client)\n");
  }
  benchmark::Shutdown();
  return 0;
}
