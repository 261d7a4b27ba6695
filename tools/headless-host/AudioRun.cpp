#include "tools/headless-host/AudioRun.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/testing/AllocCounter.h"

namespace zavro::host {
namespace {

// The buses' buffers for one sample type, allocated before the first call.
template <typename Sample>
struct Buffers {
  Buffers(int channels, int frames, bool inPlace)
      : in(static_cast<size_t>(channels), std::vector<Sample>(static_cast<size_t>(std::max(frames, 1)))),
        out(in),
        expected(in) {
    for (int c = 0; c < channels; ++c) {
      inPtrs.push_back(in[c].data());
      outPtrs.push_back(inPlace ? in[c].data() : out[c].data());
    }
  }
  void Fill(const Signal& signal, int64_t frame0, int frames) {
    for (size_t c = 0; c < in.size(); ++c) {
      for (int i = 0; i < frames; ++i) in[c][i] = static_cast<Sample>(signal.At(static_cast<int>(c), frame0 + i));
      std::copy_n(in[c].begin(), frames, expected[c].begin());
      if (outPtrs[c] != inPtrs[c]) std::fill_n(out[c].begin(), frames, static_cast<Sample>(-2));  // poison
    }
  }
  // The host frame of the first output sample differing from its input, or -1.
  int64_t FirstMismatch(int64_t frame0, int frames) const {
    for (size_t c = 0; c < in.size(); ++c) {
      if (std::memcmp(outPtrs[c], expected[c].data(), sizeof(Sample) * static_cast<size_t>(frames)) == 0) continue;
      for (int i = 0; i < frames; ++i) {
        if (std::memcmp(&outPtrs[c][i], &expected[c][i], sizeof(Sample)) != 0) return frame0 + i;
      }
    }
    return -1;
  }
  std::vector<std::vector<Sample>> in, out, expected;
  std::vector<Sample*> inPtrs, outPtrs;
};

template <typename Sample>
RunReport Run(PluginInstance& plugin, const RunOptions& o, const std::atomic<bool>* stop) {
  const ProcessConfig& config = plugin.Config();
  const int channels = std::max(plugin.Channels(), 1);
  Buffers<Sample> buffers(channels, o.blockSize, o.inPlace);
  vst3::AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = channels;
  if constexpr (sizeof(Sample) == 4) {
    inBus.channelBuffers32 = reinterpret_cast<float**>(buffers.inPtrs.data());
    outBus.channelBuffers32 = reinterpret_cast<float**>(buffers.outPtrs.data());
  } else {
    inBus.channelBuffers64 = reinterpret_cast<double**>(buffers.inPtrs.data());
    outBus.channelBuffers64 = reinterpret_cast<double**>(buffers.outPtrs.data());
  }
  vst3::ProcessContext context{};
  vst3::ProcessData data{};
  data.processMode = config.offline ? vst3::kOffline : vst3::kRealtime;
  data.symbolicSampleSize = sizeof(Sample) == 4 ? vst3::kSample32 : vst3::kSample64;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.processContext = &context;

  Transport transport(config.sampleRate, o.transport);
  RunReport r;
  int64_t elapsed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int64_t b = 0; b < o.blocks && !(stop && stop->load(std::memory_order_relaxed)); ++b) {
    transport.Fill(context, elapsed);
    buffers.Fill(o.signal, elapsed, o.blockSize);
    data.numSamples = o.blockSize;
    if (o.countAllocations) testing::StartCountingAllocations();
    const tresult result = plugin.Process(data);
    if (o.countAllocations) r.allocations += testing::StopCountingAllocations();
    if (result != kResultOk) ++r.failedCalls;
    const int64_t mismatch = buffers.FirstMismatch(elapsed, o.blockSize);
    if (mismatch >= 0 && r.bitExact) {
      r.bitExact = false;
      r.firstMismatch = mismatch;
    }
    if (context.state & vst3::kPlaying) ++r.playingBlocks;
    if (o.onBlock) o.onBlock(b, context);
    ++r.blocks;
    r.frames += o.blockSize;
    transport.Advance(o.blockSize);
    elapsed += o.blockSize;
    if (o.realtime) {
      std::this_thread::sleep_until(start + std::chrono::duration<double>(elapsed / config.sampleRate));
    }
  }
  return r;
}

}  // namespace

RunReport RunAudio(PluginInstance& plugin, const RunOptions& options, const std::atomic<bool>* stop) {
  if (options.blockSize < 0) return RunReport{};
  return plugin.Config().sample64 ? Run<double>(plugin, options, stop) : Run<float>(plugin, options, stop);
}

AudioThread::AudioThread(PluginInstance& plugin, RunOptions options) {
  auto counting = options.onBlock;
  options.onBlock = [this, counting](int64_t block, const vst3::ProcessContext& c) {
    if (counting) counting(block, c);
    blocksDone_.fetch_add(1, std::memory_order_relaxed);
  };
  thread_ = std::thread([this, &plugin, o = std::move(options)] { report_ = RunAudio(plugin, o, &stop_); });
}

AudioThread::~AudioThread() { Stop(); }

RunReport AudioThread::Stop() {
  stop_.store(true, std::memory_order_relaxed);
  return Join();
}

RunReport AudioThread::Join() {
  if (thread_.joinable()) thread_.join();
  return report_;
}

}  // namespace zavro::host
