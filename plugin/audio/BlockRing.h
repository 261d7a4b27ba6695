#pragma once
// Lock-free single-producer, single-consumer hand-off of audio blocks off the audio thread.
//
// AudioBlock: one slot; up to 512 interleaved stereo float frames with the stream position and the
// transport stamp of its first frame. BlockRing: N slots (a power of two) allocated once when the
// ring is built; `head` counts blocks written (producer only), `tail` blocks consumed (consumer
// only). Counts only grow; the slot of count c is slots[c & mask]; the ring is full when
// head - tail > mask. `head` and `tail` live on cache lines of their own so the two sides do not
// contend.
//
// Ordering: the producer reads `tail` (acquire), fills the slot, then publishes `head` (release);
// the consumer reads `head` (acquire), reads the slot, then releases it through `tail` (release).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugin/audio/Playhead.h"

namespace zavro {

inline constexpr int kBlockFrames = 512;

struct AudioBlock {
  uint64_t streamFrame = 0;     // stream position of the first frame, dropped frames included
  int32_t frames = 0;           // 1 to 512
  int32_t channels = 0;         // always written as 2
  uint32_t dropped = 0;         // frames lost (ring full) since the previous delivered block
  bool discontinuity = false;   // does not continue the previous delivered block
  Playhead playhead;            // transport stamp of the first frame
  float samples[kBlockFrames * 2];  // interleaved L, R; left uninitialised, only `frames` are read
};

class alignas(64) BlockRing {
 public:
  // Allocates all slots now; never on the audio thread. `slotCount` must be a power of two.
  explicit BlockRing(size_t slotCount);
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  size_t SlotCount() const noexcept { return mask_ + 1; }

  // Producer. The slot to fill next, or null when the ring is full.
  [[nodiscard]] AudioBlock* FreeSlot() noexcept {
    if (!slots_) return nullptr;
    const uint64_t h = head_.load(std::memory_order_relaxed);
    if (h - tail_.load(std::memory_order_acquire) > mask_) return nullptr;
    return &slots_[h & mask_];
  }
  void Commit() noexcept { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // Consumer. The oldest unread block, or null when there is none.
  [[nodiscard]] const AudioBlock* Front() const noexcept {
    if (!slots_) return nullptr;
    const uint64_t t = tail_.load(std::memory_order_relaxed);
    if (t == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[t & mask_];
  }
  // Releases the block returned by Front once it has been fully read.
  void PopFront() noexcept { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Drops every unread block.
  void Discard() noexcept { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }

  // Unread blocks; exact for either side, a snapshot for anyone else.
  uint64_t Unread() const noexcept {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::unique_ptr<AudioBlock[]> slots_;
  uint64_t mask_ = 0;
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};  // alignas(64) on the class pads the line's end
};

static_assert(alignof(BlockRing) == 64);
static_assert(sizeof(BlockRing) % 64 == 0);

}  // namespace zavro
