#include "plugin/print/PrintDrain.h"

namespace zavro {

PrintDrain::Result PrintDrain::Take(BlockRing& ring, WavWriter& writer) {
  lastTaken_ = 0;
  // Only what is there now: a producer that keeps up with us must not keep us from looking at
  // cancellation between turns.
  for (uint64_t n = ring.Unread(); n > 0; --n) {
    const AudioBlock* b = ring.Front();
    if (!b) break;
    ++lastTaken_;
    const uint32_t frames = static_cast<uint32_t>(b->frames);
    streamEnd_ = b->streamFrame + frames;
    if (limitReached_) {
      ring.PopFront();
      continue;
    }
    droppedFrames_ += b->dropped;
    const bool written = writer.Write(b->samples, frames);
    if (written) {
      framesWritten_ += frames;
      if (b->discontinuity && b->streamFrame != 0 && discontinuities_.size() < kMaxDiscontinuities) {
        discontinuities_.push_back({b->streamFrame, b->playhead.ppq});
      }
    }
    ring.PopFront();
    if (!written) {
      if (writer.FramesLeft() >= frames) return Result::DiskRefused;
      limitReached_ = true;
    }
  }
  return droppedFrames_ != 0 ? Result::FramesDropped : Result::Ok;
}

}  // namespace zavro
