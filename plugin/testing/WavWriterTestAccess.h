#pragma once
// Test access to WavWriter: reaching the size cap without writing gigabytes.

#include <cstdint>

#include "plugin/print/WavWriter.h"

namespace zavro::testing {

struct WavWriterTestAccess {
  // Counts `frames` frames as written while only seeking past them (the file gets a hole that reads
  // as silence). False when not open or when they do not fit under the cap.
  [[nodiscard]] static bool SkipFrames(WavWriter& w, uint64_t frames) { return w.SkipFrames(frames); }
};

}  // namespace zavro::testing
