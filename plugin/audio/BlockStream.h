#pragma once
// The audio thread's producer on a BlockRing: cuts each callback's audio into blocks of at most
// 512 frames, stamps each with the transport advanced to its first frame, flags blocks that do not
// continue the previous one, and counts frames it had to drop because the ring was full.
//
// Audio thread only: no lock, no allocation, no system call.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plugin/audio/BlockRing.h"
#include "plugin/audio/Playhead.h"
#include "plugin/audio/SampleLoops.h"

namespace zavro {

class BlockStream {
 public:
  explicit BlockStream(BlockRing* ring) noexcept : ring_(ring) {}

  // Restarts the stream at position 0; the next block is discontinuous.
  void Reset() noexcept {
    position_ = 0;
    droppedSince_ = 0;
    hasPrevious_ = false;
  }

  // Pushes n frames of channels ch[0..nCh) (ch[1] only when nCh >= 2; mono is duplicated, a missing
  // channel pointer reads as silence). `playhead` stamps the first frame.
  template <typename Sample>
  void Push(const Sample* const* ch, int nCh, int32_t n, const Playhead& playhead) noexcept;

  uint64_t Position() const noexcept { return position_; }
  uint32_t DroppedSince() const noexcept { return droppedSince_; }

 private:
  bool Discontinuous(const Playhead& s) const noexcept;

  BlockRing* ring_;
  uint64_t position_ = 0;
  uint32_t droppedSince_ = 0;
  bool pendingGap_ = false;
  bool hasPrevious_ = false;
  Playhead previous_;
  int32_t previousFrames_ = 0;
};

inline bool BlockStream::Discontinuous(const Playhead& s) const noexcept {
  const Playhead& p = previous_;
  if (!hasPrevious_) return true;
  if (s.playing != p.playing || s.looping != p.looping || s.tsNum != p.tsNum || s.tsDen != p.tsDen) return true;
  if (Finite(s.bpm) != Finite(p.bpm)) return true;
  if (Finite(s.bpm) && std::fabs(p.bpm - s.bpm) > 0.000001) return true;
  if (!s.playing) return false;
  const double expected = Advanced(p, previousFrames_).ppq;
  if (!Finite(s.ppq) && !Finite(expected)) return false;
  if (Finite(s.ppq) != Finite(expected)) return true;
  return std::fabs(expected - s.ppq) > 0.001;
}

template <typename Sample>
void BlockStream::Push(const Sample* const* ch, int nCh, int32_t n, const Playhead& playhead) noexcept {
  for (int32_t off = 0; off < n; off += kBlockFrames) {
    const int32_t k = std::min<int32_t>(n - off, kBlockFrames);
    // A stopped transport does not move within a callback.
    const Playhead stamp = playhead.playing ? Advanced(playhead, off) : playhead;
    const bool d = Discontinuous(stamp);
    previous_ = stamp;
    previousFrames_ = k;
    hasPrevious_ = true;

    if (AudioBlock* b = ring_ ? ring_->FreeSlot() : nullptr) {
      b->streamFrame = position_;
      b->frames = k;
      b->channels = 2;
      b->dropped = droppedSince_;
      b->discontinuity = d || droppedSince_ != 0 || pendingGap_;
      b->playhead = stamp;
      const Sample* left = (nCh >= 1 && ch) ? ch[0] : nullptr;
      const Sample* right = (nCh >= 2 && ch) ? ch[1] : left;
      Interleave(left ? left + off : nullptr, right ? right + off : nullptr, k, b->samples);
      ring_->Commit();
      droppedSince_ = 0;
      pendingGap_ = false;
    } else {
      droppedSince_ += static_cast<uint32_t>(k);
      if (d) pendingGap_ = true;
    }
    position_ += static_cast<uint64_t>(k);
  }
}

}  // namespace zavro
