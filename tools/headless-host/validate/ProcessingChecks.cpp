// Processing: every block size up to the announced one and one more, rates from 22,050 to
// 384,000 Hz and odd ones, silence flags, in-place and separate buffers, absent channels, another
// thread, non-finite and denormal input, the calls that only flush parameters, and the host's
// transport present, absent or half filled in.

#include <limits>
#include <random>

#include "tools/headless-host/validate/Checks.h"
#include "tools/headless-host/validate/HostParameters.h"

namespace zavro::host {
namespace {

// The sample sizes the plug-in takes (32-bit always; 64-bit when it says so).
std::vector<bool> SampleSizes(Subject& s) {
  std::vector<bool> sizes = {false};
  if (s.Processor().canProcessSampleSize(kSample64) == kResultOk) sizes.push_back(true);
  return sizes;
}

std::string SizeName(bool sample64) { return sample64 ? "64-bit" : "32-bit"; }

void AddAll(Findings& f, const std::string& when, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) f.Add(when + ": " + p);
}

Verdict BlockSizes(Target& t) {
  Findings f;
  std::mt19937 random(19);
  for (bool sample64 : {false, true}) {
    Setup setup;
    setup.maxBlock = 1024;
    setup.sample64 = sample64;
    std::string error;
    auto s = t.NewSubject(error);
    if (!s) return Verdict::Failed(error);
    if (sample64 && s->Processor().canProcessSampleSize(kSample64) != kResultOk) break;
    if (!f.Expect(s->Start(setup, error), SizeName(sample64) + ": " + error)) continue;
    std::vector<int32> sizes = {0, 1, 1024};
    std::uniform_int_distribution<int32> size(0, 1024);
    for (int i = 0; i < 40; ++i) sizes.push_back(size(random));
    std::vector<Block> blocks = PlayingBlocks(sizes, setup.sampleRate);
    AddAll(f, SizeName(sample64) + " sizes 0 to 1024", t.Play(*s, blocks));
    // One frame more than announced: a plug-in may refuse it, but must not write past it.
    AddAll(f, SizeName(sample64) + " 1025 frames after announcing 1024", t.Play(*s, PlayingBlocks({1025}, setup.sampleRate), true));
  }
  return f.ToVerdict("43 sizes from 0 to 1024, and 1025");
}

Verdict SampleRates(Target& t) {
  Findings f;
  std::string error;
  auto s = t.NewSubject(error);
  if (!s) return Verdict::Failed(error);
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0,
                      1234.5678}) {
    Setup setup;
    setup.sampleRate = rate;
    s->Stop();
    const std::string at = std::to_string(rate) + " Hz";
    if (!f.Expect(s->Start(setup, error), at + ": " + error)) continue;
    AddAll(f, at, t.Play(*s, PlayingBlocks({512, 512, 512, 100}, rate)));
  }
  return f.ToVerdict("11 rates from 1234.5678 to 384000 Hz");
}

Verdict SilenceFlags(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  const int n = std::min(s->Channels(kInput), 4);
  std::vector<Block> blocks = PlayingBlocks(std::vector<int32>(static_cast<size_t>((1 << n) + 1), 256), 48000);
  for (int mask = 0; mask < (1 << n); ++mask) blocks[static_cast<size_t>(mask)].silentInputs = static_cast<uint64>(mask);
  blocks.back().input = InputKind::Silence;
  AddAll(f, "silence flags", t.Play(*s, blocks));
  return f.ToVerdict(std::to_string(1 << n) + " combinations of " + std::to_string(n) + " input channel(s)");
}

Verdict Buffers(Target& t) {
  Findings f;
  std::string error;
  for (bool sample64 : {false, true}) {
    Setup setup;
    setup.sample64 = sample64;
    auto s = t.NewSubject(error);
    if (!s) return Verdict::Failed(error);
    if (sample64 && s->Processor().canProcessSampleSize(kSample64) != kResultOk) break;
    if (!f.Expect(s->Start(setup, error), error)) continue;
    for (bool inPlace : {false, true}) {
      std::vector<Block> blocks = PlayingBlocks({512, 512, 64, 512}, 48000);
      for (Block& b : blocks) b.inPlace = inPlace;
      AddAll(f, SizeName(sample64) + (inPlace ? " in place" : " separate buffers"), t.Play(*s, blocks));
    }
  }
  return f.ToVerdict("in place and separate, 32 and 64 bits");
}

Verdict AbsentChannels(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  struct Case {
    const char* name;
    void (*shape)(Block&);
  };
  const Case cases[] = {
      {"null input channels", [](Block& b) { b.nullInputChannels = ~uint64{0}; }},
      {"null output channels", [](Block& b) { b.nullOutputChannels = ~uint64{0}; }},
      {"a null first input channel", [](Block& b) { b.nullInputChannels = 1; }},
      {"a null last output channel", [](Block& b) { b.nullOutputChannels = 2; }},
      {"a null input channel array", [](Block& b) { b.nullInputArray = true; }},
      {"a null output channel array", [](Block& b) { b.nullOutputArray = true; }},
      {"no input bus", [](Block& b) { b.noInputBus = true; }},
      {"no output bus", [](Block& b) { b.noOutputBus = true; }},
      {"no buses", [](Block& b) { b.noInputBus = b.noOutputBus = true; }},
  };
  for (const Case& c : cases) {
    std::vector<Block> blocks = PlayingBlocks({256, 256}, 48000);
    for (Block& b : blocks) c.shape(b);
    // Refusing such a call is allowed; crashing, writing out of bounds or inventing samples is not.
    AddAll(f, c.name, t.Play(*s, blocks, true));
  }
  AddAll(f, "whole buffers again", t.PlaySome(*s));
  return f.ToVerdict(std::to_string(std::size(cases)) + " shapes");
}

Verdict SecondThread(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  AddAll(f, "first thread", t.PlaySome(*s));
  {
    ProcessThread other;
    AudioBench bench(s->Channels(kInput), s->Channels(kOutput), 512, false);
    AddAll(f, "second thread", bench.Play(s->Processor(), other, PlayingBlocks({512, 512, 512}, 48000)).Problems(t.PassThrough()));
  }
  AddAll(f, "first thread again", t.PlaySome(*s));
  return f.ToVerdict();
}

Verdict NonFiniteInput(Target& t) {
  Findings f;
  std::string error;
  for (bool sample64 : {false, true}) {
    Setup setup;
    setup.sample64 = sample64;
    auto s = t.NewSubject(error);
    if (!s) return Verdict::Failed(error);
    if (sample64 && s->Processor().canProcessSampleSize(kSample64) != kResultOk) break;
    if (!f.Expect(s->Start(setup, error), error)) continue;
    struct Case {
      const char* name;
      InputKind kind;
      bool flush;
    };
    for (const Case& c : {Case{"NaN and infinite input", InputKind::NonFinite, false},
                          Case{"denormal input", InputKind::Denormal, false},
                          Case{"denormal input, denormals flushed to zero", InputKind::Denormal, true},
                          Case{"ordinary input afterwards", InputKind::Signal, false}}) {
      std::vector<Block> blocks = PlayingBlocks({512, 512, 512}, 48000);
      for (Block& b : blocks) b.input = c.kind, b.flushDenormals = c.flush;
      AddAll(f, SizeName(sample64) + " " + c.name, t.Play(*s, blocks));
    }
  }
  return f.ToVerdict();
}

Verdict Flush(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  EmptyParameterChanges in, out;
  struct Case {
    const char* name;
    void (*shape)(Block&);
  };
  const Case forms[] = {
      {"no buses", [](Block& b) { b.noInputBus = b.noOutputBus = true; }},
      {"buses without channel arrays", [](Block& b) { b.nullInputArray = b.nullOutputArray = true; }},
      {"buses with channels and no transport", [](Block& b) { b.hasContext = false; }},
  };
  for (const Case& form : forms) {
    Block b;
    b.frames = 0;
    b.inputChanges = &in;
    b.outputChanges = &out;
    form.shape(b);
    AddAll(f, std::string("a flush with ") + form.name, t.Play(*s, {b, b}));
  }
  AddAll(f, "blocks after the flushes", t.PlaySome(*s));
  f.Expect(in.HeldReferences() == 0 && out.HeldReferences() == 0, "the parameter changes kept a reference");
  return f.ToVerdict("3 forms, with parameter changes");
}

Verdict Context(Target& t) {
  Findings f;
  std::string error;
  auto s = t.StartedSubject(Setup{}, error);
  if (!s) return Verdict::Failed(error);
  std::vector<Block> blocks = PlayingBlocks(std::vector<int32>(8, 512), 48000);  // playing, every field valid
  Block stopped = blocks[0];
  stopped.context.state &= ~uint32{kPlaying};
  blocks.push_back(stopped);
  Block none = blocks[0];
  none.hasContext = false;
  blocks.push_back(none);
  // Partial flags, with nonsense in the fields whose flag is clear and odd values in some that are set.
  std::mt19937 random(7);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int i = 0; i < 32; ++i) {
    Block b = blocks[0];
    ProcessContext& c = b.context;
    c.state = static_cast<uint32>(random()) & 0x7FF0E;
    if (!(c.state & kTempoValid)) c.tempo = nan;
    if (!(c.state & kTimeSigValid)) c.timeSigNumerator = c.timeSigDenominator = -7;
    if (!(c.state & kProjectTimeMusicValid)) c.projectTimeMusic = nan;
    if (!(c.state & kBarPositionValid)) c.barPositionMusic = -1e300;
    if (!(c.state & kCycleValid)) c.cycleStartMusic = nan, c.cycleEndMusic = -nan;
    if (!(c.state & kSystemTimeValid)) c.systemTime = -1;
    if (i % 4 == 1) c.tempo = 0, c.timeSigNumerator = 0, c.timeSigDenominator = 0;
    if (i % 4 == 2) c.cycleStartMusic = 16, c.cycleEndMusic = 4, c.projectTimeSamples = -48000;
    if (i % 4 == 3) c.sampleRate = 0, c.projectTimeMusic = 1e300, c.barPositionMusic = 1e300;
    blocks.push_back(b);
  }
  AddAll(f, "contexts", t.Play(*s, blocks));
  return f.ToVerdict("playing, stopped, absent and 32 partial");
}

Verdict PassThroughExact(Target& t) {
  if (!t.PassThrough()) return Verdict::Skipped("only a pass-through effect passes it: run with --pass-through");
  Findings f;
  std::string error;
  auto probe = t.NewSubject(error);
  if (!probe) return Verdict::Failed(error);
  const std::vector<bool> sizes = SampleSizes(*probe);
  std::vector<int> channelCounts;
  for (SpeakerArrangement a : {kArrMono, kArrStereo}) {
    SpeakerArrangement in = a, out = a;
    if (probe->Processor().setBusArrangements(&in, 1, &out, 1) == kResultTrue) channelCounts.push_back(a == kArrMono ? 1 : 2);
  }
  probe.reset();
  if (channelCounts.empty()) channelCounts.push_back(0);  // the plug-in's own arrangement
  int runs = 0;
  for (bool sample64 : sizes) {
    for (int channels : channelCounts) {
      for (double rate : {44100.0, 96000.0}) {
        auto s = t.NewSubject(error);
        if (!s) return Verdict::Failed(error);
        if (channels > 0) {
          SpeakerArrangement a = channels == 1 ? kArrMono : kArrStereo, b = a;
          s->Processor().setBusArrangements(&a, 1, &b, 1);
        }
        Setup setup;
        setup.sampleRate = rate;
        setup.maxBlock = 600;
        setup.sample64 = sample64;
        if (!f.Expect(s->Start(setup, error), error)) continue;
        std::vector<Block> blocks = PlayingBlocks({1, 2, 3, 64, 511, 512, 513, 600, 0, 333}, rate);
        for (size_t i = 0; i < blocks.size(); ++i) blocks[i].inPlace = i % 2 == 1;
        for (InputKind kind : {InputKind::Denormal, InputKind::NonFinite}) {
          for (bool flush : {false, true}) {
            Block b = blocks[5];
            b.input = kind;
            b.flushDenormals = flush;
            blocks.push_back(b);
          }
        }
        const std::string at = SizeName(sample64) + " " + std::to_string(s->Channels(kInput)) + " ch at " +
                               std::to_string(static_cast<int>(rate)) + " Hz";
        AddAll(f, at, t.Play(*s, blocks));
        ++runs;
      }
    }
  }
  return f.ToVerdict(std::to_string(runs) + " runs of 14 blocks, denormals flushed or not");
}

}  // namespace

std::vector<Check> ProcessingChecks() {
  return {
      {"processing.block-sizes", 30, BlockSizes},
      {"processing.sample-rates", 30, SampleRates},
      {"processing.silence-flags", 30, SilenceFlags},
      {"processing.buffers", 30, Buffers},
      {"processing.absent-channels", 30, AbsentChannels},
      {"processing.second-thread", 30, SecondThread},
      {"processing.non-finite-input", 30, NonFiniteInput},
      {"processing.flush", 30, Flush},
      {"processing.context", 30, Context},
      {"processing.pass-through", 60, PassThroughExact},
  };
}

}  // namespace zavro::host
