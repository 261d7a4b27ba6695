#include "live-tap/platform/simulated/SimulatedObjects.h"

#include <algorithm>

namespace zavro::livetap {

SimulatedTap::SimulatedTap(AudioObjectID tapId, TapDescription d, double tapRate,
                           std::uint32_t channelCount, bool isInterleaved, std::size_t maxCovered)
    : id(tapId), rate(tapRate), channels(channelCount), interleaved(isInterleaved),
      capacity(maxCovered), description(std::move(d)),
      entries_(new std::atomic<std::uint64_t>[std::max<std::size_t>(maxCovered, 1)]) {
  for (std::size_t i = 0; i < std::max<std::size_t>(capacity, 1); ++i) {
    entries_[i].store(0, std::memory_order_relaxed);
  }
}

void SimulatedTap::publish(const std::vector<Covered>& covered) {
  const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
  sequence_.store(s + 1, std::memory_order_relaxed);
  // Orders the odd sequence before the entries for any reader that sees a new entry.
  std::atomic_thread_fence(std::memory_order_release);
  const std::size_t n = std::min(covered.size(), capacity);
  for (std::size_t i = 0; i < n; ++i) entries_[i].store(pack(covered[i]), std::memory_order_relaxed);
  count_.store(static_cast<std::uint32_t>(n), std::memory_order_relaxed);
  // Publishes the entries with the even sequence.
  sequence_.store(s + 2, std::memory_order_release);
}

std::size_t SimulatedTap::read(Covered* out) const {
  while (true) {
    const std::uint32_t before = sequence_.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;  // a writer is between its two stores; it finishes at once
    const std::size_t n = std::min<std::size_t>(count_.load(std::memory_order_relaxed), capacity);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t e = entries_[i].load(std::memory_order_relaxed);
      out[i] = {static_cast<std::uint32_t>(e >> 32), static_cast<AudioObjectID>(e & 0xFFFFFFFFu)};
    }
    // Orders the entry loads before the second look at the sequence.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) == before) return n;
  }
}

}  // namespace zavro::livetap
