#pragma once
// The recorder thread's side of a print: moves the blocks that the audio thread left in the ring
// into the WAV file, and keeps what the "print.ready" event reports about them.
//
// Rules, per block in stream order:
//   - a block that does not fit under the file's size cap ends the print at the previous block: it
//     and every later block are released unwritten (LimitReached), and the print completes;
//   - a write refused while the file had room means the disk refused the data (DiskRefused);
//   - a block that reports frames dropped before it (the ring was full) means audio was lost
//     (FramesDropped). Drops after the size cap was reached do not count: that audio was never
//     going to be written.
// Since a print that drops frames fails, a written block's stream frame equals its frame offset in
// the file.
//
// Recorder thread only (the ring's consumer). Allocates nothing after construction.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/audio/BlockRing.h"
#include "plugin/print/WavWriter.h"

namespace zavro {

class PrintDrain {
 public:
  enum class Result { Ok, DiskRefused, FramesDropped };

  // A written block flagged as not continuing the previous one.
  struct Discontinuity {
    uint64_t frame;  // the block's stream frame
    double ppq;      // the block's playhead ppq (may be NaN)
  };
  static constexpr size_t kMaxDiscontinuities = 200;

  PrintDrain() { discontinuities_.reserve(kMaxDiscontinuities); }

  // Takes the blocks in the ring now, oldest first; stops early after a block the disk refused.
  // Each block is released whatever happened to it.
  Result Take(BlockRing& ring, WavWriter& writer);

  // Blocks taken by the last call of Take.
  size_t LastTaken() const { return lastTaken_; }
  // Frames written into the file by this drain.
  uint64_t FramesWritten() const { return framesWritten_; }
  // Stream position just past the last block taken (written or not), dropped frames included.
  uint64_t StreamEnd() const { return streamEnd_; }
  bool LimitReached() const { return limitReached_; }
  // Flagged written blocks except one at stream frame 0, at most the first 200, in stream order.
  const std::vector<Discontinuity>& Discontinuities() const { return discontinuities_; }

 private:
  size_t lastTaken_ = 0;
  uint64_t framesWritten_ = 0;
  uint64_t streamEnd_ = 0;
  uint64_t droppedFrames_ = 0;
  bool limitReached_ = false;
  std::vector<Discontinuity> discontinuities_;
};

}  // namespace zavro
