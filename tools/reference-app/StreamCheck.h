#pragma once
// Checks that the audio frames of the live stream continue each other: each block's `streamFrame`
// must be the previous block's `streamFrame` plus its frame count. A block at `streamFrame` 0
// starts a new stream (the plug-in restarts its position whenever live streaming opens), which is
// counted but is not a gap. Anything else is a gap; the check then follows the new position.
// One thread at a time.

#include <cstdint>
#include <vector>

#include "common/Json.h"

namespace zavro::refapp {

class StreamCheck {
 public:
  enum class Step { StreamStart, Continues, Gap };

  Step Add(uint64_t streamFrame, uint32_t frames);

  // No gap so far (true while nothing has arrived).
  bool Contiguous() const { return gaps_ == 0; }
  uint64_t Gaps() const { return gaps_; }
  uint64_t Streams() const { return streams_; }
  uint64_t Blocks() const { return blocks_; }
  uint64_t Frames() const { return frames_; }

  // {"blocks","frames","streams","gaps","contiguous","nextStreamFrame","firstGaps":[{"expected","got"}]}
  Json ToJson() const;

 private:
  struct GapSeen {
    uint64_t expected;
    uint64_t got;
  };

  bool started_ = false;
  uint64_t next_ = 0;
  uint64_t gaps_ = 0;
  uint64_t streams_ = 0;
  uint64_t blocks_ = 0;
  uint64_t frames_ = 0;
  std::vector<GapSeen> firstGaps_;  // the first few, for the summary
};

}  // namespace zavro::refapp
