#pragma once
// Test seam: the capture's IO block and its queue, for tests that prove the block real-time safe.

#include <span>

#include "live-tap/zavro_live_tap/Capture.h"

namespace zavro::livetap {

struct CaptureTestAccess {
  static void onAudio(Capture& capture, std::span<const InputBuffer> input,
                      const IOCycleTime& time = {}) {
    capture.onAudio(input, time);
  }
  static void setStreams(Capture& capture, std::int64_t deviceInputStreams,
                         std::int64_t tapStreams) {
    capture.deviceInputStreams_ = deviceInputStreams;
    capture.tapStreams_ = tapStreams;
  }
  static DropQueue& queue(Capture& capture) { return capture.queue_; }
  static std::int64_t tapFrames(const Capture& capture) { return capture.tapFrames_; }
};

}  // namespace zavro::livetap
