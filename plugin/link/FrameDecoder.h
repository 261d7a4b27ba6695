#pragma once
// Splits the bytes received on the link into frames (layout in Frame.h).
//
// Bytes may arrive in any pieces; a frame comes out of the call that completes it, and the bytes of
// an incomplete frame wait in `buffer` for the next call. A length field of 0 or above
// kMaxFrameLength means the stream can no longer be framed: Push returns false and the connection
// must be dropped (a new connection gets a new decoder). Frames of unknown types are delivered;
// judging them is the caller's business.
//
// One decoder per connection, used by one thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/link/Frame.h"

namespace zavro {

class FrameDecoder {
 public:
  // Takes in n bytes and appends every frame they complete to `frames` (which is not cleared).
  // False when the stream is corrupt; frames appended before the bad length stay in the list.
  [[nodiscard]] bool Push(const void* data, size_t n, std::vector<Frame>& frames);

  // Bytes held back because they do not yet form a complete frame.
  size_t Pending() const { return buffer.size(); }

 private:
  ByteBuffer buffer;
};

}  // namespace zavro
