#pragma once
// Test access to PrintRecorder: prints that start near the WAV size cap.

#include <cstdint>

#include "plugin/print/PrintRecorder.h"

namespace zavro::testing {

struct PrintRecorderTestAccess {
  // The next prints start their file as if this many frames had already been written. Main thread,
  // before Arm.
  static void SetPresetFrames(PrintRecorder& r, uint64_t frames) { r.presetFramesForTest_ = frames; }
};

}  // namespace zavro::testing
