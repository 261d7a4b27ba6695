#pragma once
// Moving the saved state through a host's IBStream. Hosts may move fewer bytes per call than
// asked while still answering kResultOk, so both directions loop until done or stuck.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/vst3/abi/Base.h"

namespace zavro::vst3 {

// Main thread. Writes all `size` bytes at the stream's current position; false when the stream
// stopped taking them.
bool WriteAll(IBStream& stream, const uint8_t* data, size_t size);

// Main thread. Reads from the current position to the end of the stream into `out`; false (and
// `out` unspecified) when the stream holds more than `limit` bytes. A failing read ends the data.
bool ReadToEnd(IBStream& stream, std::vector<uint8_t>& out, size_t limit);

// The largest state the plug-in accepts from a host. Its own chunk is a few kilobytes; anything
// near this is not ours.
inline constexpr size_t kMaxStateBytes = 16u << 20;

}  // namespace zavro::vst3
