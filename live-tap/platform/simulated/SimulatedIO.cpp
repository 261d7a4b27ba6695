#include "live-tap/platform/simulated/SimulatedIO.h"

#include <algorithm>
#include <chrono>

#include "live-tap/platform/simulated/SimulatedSignal.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;

// How far behind the world the thread may fall before it skips ahead.
constexpr auto kMostBehind = 200ms;

}  // namespace

SimulatedIO::SimulatedIO(WorldClock& clock, const SimulatedDevice& main,
                         std::vector<std::shared_ptr<SimulatedTap>> taps,
                         const std::vector<std::unique_ptr<SimulatedProcess>>& processes,
                         IOBlock block)
    : clock_(clock),
      main_(main),
      processes_(processes),
      block_(std::move(block)),
      waiter_(clock.makeWorldWaiter(true)) {
  constexpr std::size_t n = kSimulatedIOFrames;
  std::size_t floats = main.inputStreams * n;
  for (const auto& tap : taps) floats += tap->channels * n;
  storage_.assign(floats, 0.0f);
  std::fill_n(storage_.begin(), main.inputStreams * n, kDeviceInputSample);

  float* at = storage_.data();
  for (std::uint32_t i = 0; i < main.inputStreams; ++i, at += n) {
    buffers_.push_back({at, static_cast<std::uint32_t>(n * sizeof(float)), 1});
  }
  for (auto& tap : taps) {
    const std::uint32_t channels = tap->channels;
    if (tap->interleaved) {
      buffers_.push_back({at, static_cast<std::uint32_t>(channels * n * sizeof(float)), channels});
    } else {
      for (std::uint32_t c = 0; c < channels; ++c) {
        buffers_.push_back({at + c * n, static_cast<std::uint32_t>(n * sizeof(float)), 1});
      }
    }
    TapSlot slot;
    slot.data = at;
    slot.covered.resize(std::max<std::size_t>(tap->capacity, 1));
    slot.tap = std::move(tap);
    slots_.push_back(std::move(slot));
    at += channels * n;
  }
  thread_ = std::thread([this] { run(); });
}

SimulatedIO::~SimulatedIO() { stop(); }

void SimulatedIO::stop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  waiter_->notify();
  if (thread_.joinable() && !onIOThread()) thread_.join();
}

void SimulatedIO::fill(TapSlot& slot) {
  constexpr std::size_t n = kSimulatedIOFrames;
  const SimulatedTap& tap = *slot.tap;
  const std::int64_t first = slot.tap->frames.fetch_add(n, std::memory_order_relaxed);
  std::fill_n(slot.data, tap.channels * n, 0.0f);
  const std::size_t covered = tap.read(slot.covered.data());
  // Only the first two channels carry a signal; the rest stay 0.
  const std::uint32_t signalChannels = std::min<std::uint32_t>(tap.channels, 2);
  for (std::size_t i = 0; i < covered; ++i) {
    const SimulatedTap::Covered c = slot.covered[i];
    if (c.process >= processes_.size()) continue;
    const SimulatedProcess& p = *processes_[c.process];
    if (p.object.load(std::memory_order_relaxed) != c.object ||
        !p.sounding.load(std::memory_order_relaxed)) {
      continue;
    }
    const double tone = p.tone.load(std::memory_order_relaxed);
    for (std::uint32_t ch = 0; ch < signalChannels; ++ch) {
      float* out = tap.interleaved ? slot.data + ch : slot.data + ch * n;
      const std::size_t step = tap.interleaved ? tap.channels : 1;
      for (std::size_t f = 0; f < n; ++f) {
        out[f * step] += simulatedSample(tone, tap.rate, first + static_cast<std::int64_t>(f),
                                         static_cast<int>(ch));
      }
    }
  }
}

void SimulatedIO::run() {
  threadId_.store(std::this_thread::get_id());
  using Duration = WorldClock::Duration;
  double next = static_cast<double>(clock_.now().count());  // world nanoseconds
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    for (TapSlot& slot : slots_) fill(slot);
    block_(std::span<const InputBuffer>(buffers_), IOCycleTime{});  // a world's cycles are never missed
    lock.lock();

    const double rate = main_.rate.load(std::memory_order_relaxed);
    next += 1e9 * static_cast<double>(kSimulatedIOFrames) / rate;
    const auto due = Duration(static_cast<Duration::rep>(next));
    if (clock_.lateBy(due) > kMostBehind) {
      next = static_cast<double>(clock_.now().count());
      continue;
    }
    while (!stopping_ && clock_.now() < due) waiter_->wait(lock, due);
  }
  waiter_->rest();
}

}  // namespace zavro::livetap
