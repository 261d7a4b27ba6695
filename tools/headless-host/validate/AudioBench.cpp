#include "tools/headless-host/validate/AudioBench.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tools/headless-host/Transport.h"
#include "tools/headless-host/validate/Subject.h"

namespace zavro::host {
namespace {

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The input sample of `channel` at stream frame `frame`.
template <typename Sample>
Sample InputAt(InputKind kind, int channel, int64_t frame) {
  const uint64_t h = Mix(static_cast<uint64_t>(frame) * 4 + static_cast<uint64_t>(channel));
  const auto signal = static_cast<Sample>(static_cast<double>(h >> 11) * 0x1.0p-53 - 0.5);
  switch (kind) {
    case InputKind::Signal: return signal;
    case InputKind::Silence: return Sample(0);
    case InputKind::NonFinite:
      if (frame % 5 == 1) return std::numeric_limits<Sample>::quiet_NaN();
      if (frame % 5 == 3) return (channel % 2 ? -1 : 1) * std::numeric_limits<Sample>::infinity();
      return signal;
    case InputKind::Denormal: {
      const Sample tiny = std::numeric_limits<Sample>::denorm_min() * static_cast<Sample>(1 + h % 4096);
      return (h & 1) ? -tiny : tiny;
    }
  }
  return signal;
}

template <typename Sample>
bool SameBits(Sample a, Sample b) {
  return std::memcmp(&a, &b, sizeof(Sample)) == 0;
}

void Note(Where& w, int64_t block, int32 frames, int channel, int32 frame) {
  if (!w.Seen()) w = {block, frames, channel, frame};
}

// The denormal flags of this thread's floating-point unit, set for one call and restored.
class FlushDenormals {
 public:
  explicit FlushDenormals(bool on) : saved_(_mm_getcsr()) {
    if (on) _mm_setcsr(saved_ | 0x8040);  // FTZ (bit 15) and DAZ (bit 6)
  }
  ~FlushDenormals() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
};

}  // namespace

struct AudioBench::Impl {
  virtual ~Impl() = default;
  virtual int32 Capacity() const = 0;
  virtual void RunBlock(IAudioProcessor& processor, const Block& b, int64_t index, PlayReport& r) = 0;
};

namespace {

template <typename Sample>
class Buses final : public AudioBench::Impl {
 public:
  Buses(int nIn, int nOut, int32 capacity)
      : nIn_(nIn), nOut_(nOut), capacity_(capacity), size_(static_cast<size_t>(capacity) + AudioBench::kGuard) {
    for (int c = 0; c < nIn_; ++c) in_.emplace_back(size_), expected_.emplace_back(size_);
    for (int c = 0; c < nOut_; ++c) out_.emplace_back(size_);
    inPtrs_.assign(static_cast<size_t>(std::max(nIn_, 1)), nullptr);
    outPtrs_.assign(static_cast<size_t>(std::max(nOut_, 1)), nullptr);
  }

  int32 Capacity() const override { return capacity_; }

  void RunBlock(IAudioProcessor& processor, const Block& b, int64_t index, PlayReport& r) override {
    const int32 n = std::clamp<int32>(b.frames, 0, capacity_);
    Prepare(b, n);
    bool threw = false;
    tresult result;
    {
      FlushDenormals flush(b.flushDenormals);
      result = ProcessThread::Process(processor, data_, &threw);
    }
    ++r.calls;
    if (threw) Note(r.threw, index, n, 0, 0);
    if (result != kResultOk) {
      if (!r.firstRefused.Seen()) r.refusedWith = result;
      ++r.refused;
      Note(r.firstRefused, index, n, 0, 0);
    }
    Inspect(b, n, index, result == kResultOk && !threw, r);
    position_ += n;
  }

 private:
  static Sample Guard() { return static_cast<Sample>(-1234.5678); }
  static Sample Poison() { return static_cast<Sample>(7.25); }

  void Prepare(const Block& b, int32 n) {
    const uint64 silent = b.input == InputKind::Silence ? ~uint64{0} : b.silentInputs;
    for (int c = 0; c < nIn_; ++c) {
      std::vector<Sample>& buf = in_[static_cast<size_t>(c)];
      const bool quiet = c < 64 && ((silent >> c) & 1);
      for (int32 i = 0; i < n; ++i) buf[static_cast<size_t>(i)] = quiet ? Sample(0) : InputAt<Sample>(b.input, c, position_ + i);
      std::fill(buf.begin() + n, buf.end(), Guard());
      std::copy(buf.begin(), buf.begin() + n, expected_[static_cast<size_t>(c)].begin());
      inPtrs_[static_cast<size_t>(c)] = (c < 64 && ((b.nullInputChannels >> c) & 1)) ? nullptr : buf.data();
    }
    for (int c = 0; c < nOut_; ++c) {
      std::vector<Sample>& buf = out_[static_cast<size_t>(c)];
      std::fill(buf.begin(), buf.begin() + n, Poison());
      std::fill(buf.begin() + n, buf.end(), Guard());
      Sample* target = (b.inPlace && c < nIn_) ? in_[static_cast<size_t>(c)].data() : buf.data();
      outPtrs_[static_cast<size_t>(c)] = (c < 64 && ((b.nullOutputChannels >> c) & 1)) ? nullptr : target;
    }
    inBus_ = {};
    inBus_.numChannels = nIn_;
    inBus_.silenceFlags = nIn_ >= 64 ? silent : silent & ((uint64{1} << nIn_) - 1);
    outBus_ = {};
    outBus_.numChannels = nOut_;
    if constexpr (sizeof(Sample) == 4) {
      inBus_.channelBuffers32 = b.nullInputArray ? nullptr : inPtrs_.data();
      outBus_.channelBuffers32 = b.nullOutputArray ? nullptr : outPtrs_.data();
    } else {
      inBus_.channelBuffers64 = b.nullInputArray ? nullptr : inPtrs_.data();
      outBus_.channelBuffers64 = b.nullOutputArray ? nullptr : outPtrs_.data();
    }
    context_ = b.context;
    data_ = {};
    data_.processMode = b.processMode;
    data_.symbolicSampleSize = sizeof(Sample) == 4 ? kSample32 : kSample64;
    data_.numSamples = n;
    data_.numInputs = nIn_ > 0 && !b.noInputBus ? 1 : 0;
    data_.numOutputs = nOut_ > 0 && !b.noOutputBus ? 1 : 0;
    data_.inputs = data_.numInputs ? &inBus_ : nullptr;
    data_.outputs = data_.numOutputs ? &outBus_ : nullptr;
    data_.inputParameterChanges = b.inputChanges;
    data_.outputParameterChanges = b.outputChanges;
    data_.processContext = b.hasContext ? &context_ : nullptr;
  }

  // The input sample the output of channel c should equal in a pass-through (0 without one).
  bool InputPresent(const Block& b, int c) const {
    return c < nIn_ && data_.numInputs == 1 && !b.nullInputArray && inPtrs_[static_cast<size_t>(c)] != nullptr;
  }

  void Inspect(const Block& b, int32 n, int64_t index, bool answered, PlayReport& r) {
    for (int c = 0; c < nIn_; ++c) {
      const std::vector<Sample>& buf = in_[static_cast<size_t>(c)];
      for (size_t i = static_cast<size_t>(n); i < size_; ++i) {
        if (!SameBits(buf[i], Guard())) {
          if (!r.guard.Seen()) r.guardOnInput = true;
          Note(r.guard, index, n, c, static_cast<int32>(i) - n);
          break;
        }
      }
      const bool separate = !b.inPlace || c >= nOut_ || outPtrs_[static_cast<size_t>(c)] == nullptr;
      if (separate && std::memcmp(buf.data(), expected_[static_cast<size_t>(c)].data(), sizeof(Sample) * n) != 0) {
        for (int32 i = 0; i < n; ++i) {
          if (!SameBits(buf[static_cast<size_t>(i)], expected_[static_cast<size_t>(c)][static_cast<size_t>(i)])) {
            Note(r.inputWritten, index, n, c, i);
            break;
          }
        }
      }
    }
    for (int c = 0; c < nOut_; ++c) {
      const std::vector<Sample>& own = out_[static_cast<size_t>(c)];
      for (size_t i = static_cast<size_t>(n); i < size_; ++i) {
        if (!SameBits(own[i], Guard())) {
          Note(r.guard, index, n, c, static_cast<int32>(i) - n);
          break;
        }
      }
      const Sample* out = outPtrs_[static_cast<size_t>(c)];
      if (!answered || n == 0 || data_.numOutputs == 0 || b.nullOutputArray || out == nullptr) continue;
      const bool input = InputPresent(b, c);
      const Sample* expect = input ? expected_[static_cast<size_t>(c)].data() : nullptr;
      const bool flaggedSilent = c < 64 && ((outBus_.silenceFlags >> c) & 1);
      for (int32 i = 0; i < n; ++i) {
        const Sample o = out[i];
        const Sample want = expect ? expect[i] : Sample(0);
        if (!std::isfinite(o) && (expect == nullptr || std::isfinite(want))) Note(r.newNonFinite, index, n, c, i);
        if (flaggedSilent && o != Sample(0)) Note(r.silenceLie, index, n, c, i);
        if (!SameBits(o, want)) Note(r.notExact, index, n, c, i);
      }
    }
  }

  const int nIn_, nOut_;
  const int32 capacity_;
  const size_t size_;
  std::vector<std::vector<Sample>> in_, out_, expected_;
  std::vector<Sample*> inPtrs_, outPtrs_;
  AudioBusBuffers inBus_{}, outBus_{};
  ProcessContext context_{};
  ProcessData data_{};
  int64_t position_ = 0;
};

std::string At(const Where& w) {
  return "channel " + std::to_string(w.channel) + ", frame " + std::to_string(w.frame) + " of a " +
         std::to_string(w.frames) + "-frame block";
}

}  // namespace

AudioBench::AudioBench(int inputChannels, int outputChannels, int32 capacity, bool sample64) {
  capacity = std::max<int32>(capacity, 1);
  if (sample64) {
    impl_ = std::make_unique<Buses<double>>(inputChannels, outputChannels, capacity);
  } else {
    impl_ = std::make_unique<Buses<float>>(inputChannels, outputChannels, capacity);
  }
}

AudioBench::~AudioBench() = default;

int32 AudioBench::Capacity() const { return impl_->Capacity(); }

PlayReport AudioBench::Play(IAudioProcessor& processor, ProcessThread& thread, const std::vector<Block>& blocks) {
  PlayReport r;
  const std::function<void()> job = [&] {
    for (size_t i = 0; i < blocks.size(); ++i) impl_->RunBlock(processor, blocks[i], static_cast<int64_t>(i), r);
  };
  thread.Run(job);
  return r;
}

PlayReport AudioBench::PlayWhile(IAudioProcessor& processor, ProcessThread& thread, const std::vector<Block>& blocks,
                                 const std::function<void()>& meanwhile) {
  PlayReport r;
  std::atomic<bool> stop{false};
  const std::function<void()> job = [&] {
    int64_t index = 0;
    do {
      for (const Block& b : blocks) impl_->RunBlock(processor, b, index++, r);
    } while (!stop.load(std::memory_order_acquire));
  };
  thread.Start(job);
  meanwhile();
  stop.store(true, std::memory_order_release);
  thread.Wait();
  return r;
}

std::vector<std::string> PlayReport::Problems(bool passThrough, bool refusalsAllowed) const {
  std::vector<std::string> p;
  if (threw.Seen()) p.push_back("process threw an exception (a " + std::to_string(threw.frames) + "-frame block)");
  if (firstRefused.Seen() && !refusalsAllowed) {
    p.push_back("process answered " + ResultName(refusedWith) + " to a " + std::to_string(firstRefused.frames) +
                "-frame block (" + std::to_string(refused) + " of " + std::to_string(calls) + " calls refused)");
  }
  if (guard.Seen()) {
    p.push_back("process wrote past the end of a " + std::to_string(guard.frames) + "-frame block (" +
                (guardOnInput ? "input" : "output") + " channel " + std::to_string(guard.channel) + ", " +
                std::to_string(guard.frame) + " samples past the end)");
  }
  if (inputWritten.Seen()) {
    p.push_back("process changed its input although the output buffers were separate (" + At(inputWritten) + ")");
  }
  if (newNonFinite.Seen()) p.push_back("non-finite output from finite input (" + At(newNonFinite) + ")");
  if (silenceLie.Seen()) p.push_back("output flagged silent but not all zeros (" + At(silenceLie) + ")");
  if (passThrough && notExact.Seen()) p.push_back("the output is not the input bit for bit (" + At(notExact) + ")");
  return p;
}

std::vector<Block> PlayingBlocks(const std::vector<int32>& sizes, double sampleRate) {
  Transport transport(sampleRate, {{0, TransportEvent::Kind::Play}});
  std::vector<Block> blocks;
  int64_t elapsed = 0;
  for (int32 n : sizes) {
    Block b;
    b.frames = n;
    transport.Fill(b.context, elapsed);
    transport.Advance(n);
    elapsed += n;
    blocks.push_back(b);
  }
  return blocks;
}

}  // namespace zavro::host
