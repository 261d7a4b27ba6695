// The framework's audio path: blocks cut into slices with their transport, 32/64-bit conversion,
// in-place host buffers and absent channels.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "plugin/audio/TransportAdvance.h"
#include "plugin/framework/Instance.h"
#include "plugin/framework/testing/TestPlugin.h"

namespace zavro::framework::testing {
namespace {

constexpr double kRate = 48000;

// One block of host buffers of either sample type: a ramp in, a sentinel in the outputs.
template <typename Sample>
struct HostBlock {
  explicit HostBlock(int frames) {
    for (int c = 0; c < 2; ++c) {
      in[c].resize(static_cast<size_t>(frames));
      out[c].assign(static_cast<size_t>(frames), Sample(7));
      for (int i = 0; i < frames; ++i) in[c][static_cast<size_t>(i)] = Sample((c ? -1 : 1) * (i + 1)) / Sample(1024);
    }
  }
  void Process(Instance& instance, const ITimeInfo& time = {}, bool inPlace = false) {
    const Sample* ins[2] = {in[0].data(), in[1].data()};
    Sample* outs[2] = {inPlace ? in[0].data() : out[0].data(), inPlace ? in[1].data() : out[1].data()};
    instance.Process(ins, 2, outs, 2, static_cast<int>(in[0].size()), time);
  }
  std::vector<Sample> in[2], out[2];
};

class InstanceAudio : public ::testing::Test {
 protected:
  InstanceAudio() : instance(InstanceInfo{"/bundle/Test.vst3"}) { instance.SetChannelsConnected(2, 2); }
  TestPlugin& plugin() { return PluginOf(instance); }

  // The plug-in's output: distinct per frame and channel, exact in float.
  void SetPluginOutput(int frames) {
    for (int c = 0; c < 2; ++c) {
      plugin().output[c].clear();
      for (int i = 0; i < frames; ++i) plugin().output[c].push_back((c ? 0.25 : -0.5) * (i + 1));
    }
  }

  Instance instance;
};

TEST_F(InstanceAudio, BlocksLargerThanTheAnnouncedSizeAreCutIntoSlices) {
  struct Case {
    int maxBlock, frames;
    std::vector<int> slices;
  };
  const Case cases[] = {
      {512, 0, {0}},          {512, 1, {1}},      {512, 512, {512}}, {512, 513, {512, 1}},
      {512, 1300, {512, 512, 276}}, {1, 3, {1, 1, 1}}, {0, 2, {1, 1}},  // an announced 0 counts as 1
  };
  for (const Case& c : cases) {
    Instance fresh(InstanceInfo{});
    fresh.SetChannelsConnected(2, 2);
    fresh.SetupProcessing(kRate, c.maxBlock, false);
    TestPlugin& p = PluginOf(fresh);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < c.frames; ++i) p.output[ch].push_back((ch ? 0.25 : -0.5) * (i + 1));
    }
    HostBlock<float> block(c.frames);
    block.Process(fresh);

    std::vector<int> sizes;
    for (const SliceSeen& s : p.slices) sizes.push_back(s.frames);
    EXPECT_EQ(sizes, c.slices) << c.maxBlock << "/" << c.frames;
    // Every slice's samples come from, and go back to, its own place in the block.
    for (int ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(p.input[ch].size(), static_cast<size_t>(c.frames));
      for (int i = 0; i < c.frames; ++i) {
        const size_t k = static_cast<size_t>(i);
        ASSERT_EQ(p.input[ch][k], double(block.in[ch][k])) << c.maxBlock << "/" << c.frames << " in " << ch << ":" << i;
        ASSERT_EQ(block.out[ch][k], float(p.output[ch][k]))
            << c.maxBlock << "/" << c.frames << " out " << ch << ":" << i;
      }
    }
  }
}

TEST_F(InstanceAudio, EachSliceGetsTheTransportOfItsFirstFrame) {
  ITimeInfo playing;
  playing.mTempo = 120;
  playing.mSamplePos = 96000;
  playing.mPPQPos = 4;
  playing.mLastBar = 4;
  playing.mCycleStart = 8;
  playing.mCycleEnd = 16;
  playing.mNumerator = 7;
  playing.mDenominator = 8;
  playing.mTransportIsRunning = true;
  playing.mTransportLoopEnabled = true;

  struct Case {
    const char* name;
    void (*change)(ITimeInfo&);
    double ppqPerFrame;     // how far ppq moves per frame
    double samplesPerFrame; // how far samplePos moves per frame
  };
  const Case cases[] = {
      {"playing", [](ITimeInfo&) {}, 2.0 / kRate, 1},
      {"stopped", [](ITimeInfo& t) { t.mTransportIsRunning = false; }, 0, 0},
      {"tempo unknown", [](ITimeInfo& t) { t.mTempo = 0; }, 0, 1},
      {"sample position unknown", [](ITimeInfo& t) { t.mSamplePos = -1; }, 2.0 / kRate, 0},
  };
  const int offsets[] = {0, 512, 1024};
  for (const Case& c : cases) {
    Instance fresh(InstanceInfo{});
    fresh.SetupProcessing(kRate, 512, false);
    ITimeInfo time = playing;
    c.change(time);
    HostBlock<float> block(1300);
    block.Process(fresh, time);

    const std::vector<SliceSeen>& slices = PluginOf(fresh).slices;
    ASSERT_EQ(slices.size(), 3u) << c.name;
    for (size_t i = 0; i < 3; ++i) {
      const ITimeInfo& t = slices[i].time;
      const int off = offsets[i];
      EXPECT_DOUBLE_EQ(t.mPPQPos, time.mPPQPos + c.ppqPerFrame * off) << c.name << " slice " << i;
      EXPECT_EQ(t.mSamplePos, time.mSamplePos + c.samplesPerFrame * off) << c.name << " slice " << i;
      // The one advance every slicer shares, to the bit, so the live stream sees no seam.
      if (time.mTransportIsRunning) {
        EXPECT_EQ(t.mPPQPos, AdvanceTransport({time.mPPQPos, time.mSamplePos}, off, time.mTempo, kRate).ppq) << c.name;
      }
      // Everything else is the block's.
      EXPECT_EQ(t.mTempo, time.mTempo);
      EXPECT_EQ(t.mLastBar, time.mLastBar);
      EXPECT_EQ(t.mCycleStart, time.mCycleStart);
      EXPECT_EQ(t.mCycleEnd, time.mCycleEnd);
      EXPECT_EQ(t.mNumerator, time.mNumerator);
      EXPECT_EQ(t.mDenominator, time.mDenominator);
      EXPECT_EQ(t.mTransportIsRunning, time.mTransportIsRunning);
      EXPECT_EQ(t.mTransportLoopEnabled, time.mTransportLoopEnabled);
    }
  }
}

// Host samples reach the plug-in as exact doubles; its doubles go back rounded to the host's type.
template <typename Sample>
void CheckConversion() {
  Instance instance(InstanceInfo{});
  instance.SetChannelsConnected(2, 2);
  instance.SetupProcessing(kRate, 64, false);
  const Sample hostIn[] = {Sample(0.1), Sample(-1), Sample(1e-40), Sample(3e38), Sample(-0.0), Sample(1) / Sample(3)};
  const double pluginOut[] = {0.1, 1.0 / 3.0, -2.5, 1e-50, 65504.123456789, -0.0};
  constexpr int n = 6;
  TestPlugin& p = PluginOf(instance);
  p.output[0].assign(std::begin(pluginOut), std::end(pluginOut));
  p.output[1].assign(n, 0.0);
  HostBlock<Sample> block(n);
  std::copy(std::begin(hostIn), std::end(hostIn), block.in[0].begin());
  block.Process(instance);
  ASSERT_EQ(p.input[0].size(), size_t{n});
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(p.input[0][i], double(hostIn[i])) << i;
    EXPECT_EQ(std::signbit(p.input[0][i]), std::signbit(hostIn[i])) << i;
    EXPECT_EQ(block.out[0][i], Sample(pluginOut[i])) << i;
    EXPECT_EQ(std::signbit(block.out[0][i]), std::signbit(pluginOut[i])) << i;
  }
}

TEST_F(InstanceAudio, SamplesConvertBothWaysIn32And64Bits) {
  {
    SCOPED_TRACE("32-bit");
    CheckConversion<float>();
  }
  {
    SCOPED_TRACE("64-bit");
    CheckConversion<double>();
  }
}

#if defined(__SSE__)
// Ardour, like many hosts, runs its audio threads with denormals flushed to zero. A pass-through must
// still give back tiny samples bit for bit, and leave the host's flags as they were.
TEST_F(InstanceAudio, DenormalsPassThroughOnAHostThreadThatFlushesThem) {
  instance.SetupProcessing(kRate, 64, false);
  HostBlock<float> block(64);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 64; ++i) block.in[c][static_cast<size_t>(i)] = (c ? -1.0f : 1.0f) * 1e-40f * float(i + 1);
  }
  const unsigned host = _mm_getcsr();
  _mm_setcsr(host | 0x8040);  // FTZ and DAZ
  block.Process(instance);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(host);
  EXPECT_EQ(after, host | 0x8040);
  EXPECT_EQ(std::memcmp(block.out[0].data(), block.in[0].data(), 64 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(block.out[1].data(), block.in[1].data(), 64 * sizeof(float)), 0);
}
#endif

// The host may hand the same buffer as input and output (and must then get the plug-in's output,
// while the plug-in saw the untouched input), across slices too.
template <typename Sample>
void CheckInPlace(bool pluginWrites) {
  constexpr int kFrames = 1300;
  Instance instance(InstanceInfo{});
  instance.SetChannelsConnected(2, 2);
  instance.SetupProcessing(kRate, 512, false);
  TestPlugin& p = PluginOf(instance);
  for (int c = 0; pluginWrites && c < 2; ++c) {
    for (int i = 0; i < kFrames; ++i) p.output[c].push_back((c ? 0.25 : -0.5) * (i + 1));
  }
  HostBlock<Sample> block(kFrames);
  const HostBlock<Sample> original = block;
  block.Process(instance, {}, /*inPlace=*/true);
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(p.input[c].size(), size_t{kFrames});
    for (size_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(p.input[c][i], double(original.in[c][i])) << c << ":" << i;
      ASSERT_EQ(block.in[c][i], pluginWrites ? Sample(p.output[c][i]) : original.in[c][i]) << c << ":" << i;
    }
  }
}

TEST_F(InstanceAudio, InPlaceHostBuffers) {
  for (const bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "plug-in writes its output" : "plug-in leaves its output (pass-through)");
    CheckInPlace<float>(writes);
    CheckInPlace<double>(writes);
  }
}

TEST_F(InstanceAudio, AbsentHostChannelsReachThePluginAsNull) {
  struct Case {
    const char* name;
    int nIn, nOut;
    bool inArray, outArray;          // whether the host passes its pointer arrays at all
    bool in1Null, out1Null;          // channel 1's pointer in the arrays
    bool hasInput[2], hasOutput[2];  // what the plug-in gets
  };
  const Case cases[] = {
      {"stereo", 2, 2, true, true, false, false, {true, true}, {true, true}},
      {"mono", 1, 1, true, true, false, false, {true, false}, {true, false}},
      {"channel 1 input null", 2, 2, true, true, true, false, {true, false}, {true, true}},
      {"channel 1 output null", 2, 2, true, true, false, true, {true, true}, {true, false}},
      {"no input array", 2, 2, false, true, false, false, {false, false}, {true, true}},
      {"no output array", 2, 2, true, false, false, false, {true, true}, {false, false}},
      {"no outputs", 2, 0, true, true, false, false, {true, true}, {false, false}},
      {"more than two channels", 3, 3, true, true, false, false, {true, true}, {true, true}},
      {"negative counts", -1, -1, true, true, false, false, {false, false}, {false, false}},
  };
  for (const Case& c : cases) {
    Instance fresh(InstanceInfo{});
    fresh.SetupProcessing(kRate, 64, false);
    std::vector<float> buffers[6];
    for (std::vector<float>& b : buffers) b.assign(16, 0.5f);
    const float* in[3] = {buffers[0].data(), c.in1Null ? nullptr : buffers[1].data(), buffers[2].data()};
    float* out[3] = {buffers[3].data(), c.out1Null ? nullptr : buffers[4].data(), buffers[5].data()};
    fresh.Process(c.inArray ? in : nullptr, c.nIn, c.outArray ? out : nullptr, c.nOut, 16, ITimeInfo{});
    const std::vector<SliceSeen>& slices = PluginOf(fresh).slices;
    ASSERT_EQ(slices.size(), 1u) << c.name;
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(slices[0].hasInput[ch], c.hasInput[ch]) << c.name << " input " << ch;
      EXPECT_EQ(slices[0].hasOutput[ch], c.hasOutput[ch]) << c.name << " output " << ch;
    }
    // A third host channel is neither read into the plug-in nor written.
    EXPECT_EQ(buffers[5], std::vector<float>(16, 0.5f)) << c.name;
  }
}

TEST_F(InstanceAudio, NothingIsProcessedBeforeSetupOrForNegativeFrames) {
  HostBlock<float> block(16);
  block.Process(instance);  // no SetupProcessing yet
  const float* in[2] = {block.in[0].data(), block.in[1].data()};
  float* out[2] = {block.out[0].data(), block.out[1].data()};
  instance.SetupProcessing(kRate, 64, false);
  instance.Process(in, 2, out, 2, -1, ITimeInfo{});
  EXPECT_TRUE(plugin().slices.empty());
  EXPECT_EQ(block.out[0], std::vector<float>(16, 7.0f));
}

// A host may set up again while its audio thread processes. The new buffers are swapped in between
// two blocks; a block that meets the swap passes through untouched; none is lost or torn (ASan and
// TSan watch the buffers change hands), and the last set-up is the one the plug-in sees.
TEST_F(InstanceAudio, ASetupWhileTheAudioThreadProcessesIsSwappedInBetweenBlocks) {
  instance.SetupProcessing(kRate, 256, false);
  std::atomic<bool> stop{false};
  int torn = 0, blocks = 0;
  std::thread audio([&] {
    HostBlock<float> block(256);
    while (!stop.load(std::memory_order_relaxed) || blocks < 8) {
      block.Process(instance);  // the plug-in leaves its output alone: a pass-through
      torn += block.out[0] != block.in[0] || block.out[1] != block.in[1];
      std::fill(block.out[0].begin(), block.out[0].end(), 7.0f);
      ++blocks;
    }
  });
  const struct {
    double rate;
    int block;
  } setups[] = {{96000, 4096}, {44100, 64}, {kRate, 256}};
  for (int i = 0; i < 300; ++i) instance.SetupProcessing(setups[i % 3].rate, setups[i % 3].block, false);
  stop.store(true);
  audio.join();
  EXPECT_EQ(torn, 0) << "of " << blocks << " blocks";
  EXPECT_EQ(plugin().GetSampleRate(), setups[2].rate);
  EXPECT_EQ(plugin().GetBlockSize(), setups[2].block);
}

// A set-up from inside Process (no host should, but one that did would wait for itself forever) is
// given up after kSetupWait, and changes nothing.
TEST_F(InstanceAudio, ASetupFromInsideProcessIsGivenUp) {
  instance.SetupProcessing(kRate, 256, false);
  bool taken = true;
  plugin().duringProcess = [&] { taken = instance.SetupProcessing(96000, 64, true); };
  HostBlock<float> block(256);
  block.Process(instance);
  plugin().duringProcess = nullptr;
  EXPECT_FALSE(taken);
  EXPECT_EQ(plugin().GetSampleRate(), kRate);
  EXPECT_EQ(plugin().GetBlockSize(), 256);
  EXPECT_TRUE(instance.SetupProcessing(96000, 64, true));  // the next one from outside is taken
}

TEST_F(InstanceAudio, SetupAndConnectionsReachThePlugin) {
  instance.SetupProcessing(44100, 0, true);
  EXPECT_EQ(plugin().GetSampleRate(), 44100);
  EXPECT_EQ(plugin().GetBlockSize(), 1);
  EXPECT_TRUE(plugin().GetRenderingOffline());
  instance.SetOffline(false);
  EXPECT_FALSE(plugin().GetRenderingOffline());

  instance.SetChannelsConnected(5, -3);  // clamped to what the framework has buffers for
  EXPECT_EQ(plugin().NChannelsConnected(ERoute::kInput), 2);
  EXPECT_EQ(plugin().NChannelsConnected(ERoute::kOutput), 0);

  const struct {
    int nIn, nOut;
    bool accepted;
  } layouts[] = {{1, 1, true}, {2, 2, true}, {1, 2, false}, {2, 1, false}, {0, 0, false}, {-1, -1, false}};
  for (const auto& l : layouts) {
    EXPECT_EQ(instance.AcceptsChannelIO(l.nIn, l.nOut), l.accepted) << l.nIn << "-" << l.nOut;
  }
}

}  // namespace
}  // namespace zavro::framework::testing
