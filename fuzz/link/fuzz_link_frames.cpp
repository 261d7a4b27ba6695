// FrameDecoder::Push on arbitrary bytes, cut into arbitrary pieces: it must never crash, never
// give out more bytes than went in, and agree with a one-piece decode of the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin/link/FrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 97;
  data += 1;
  size -= 1;

  zavro::FrameDecoder whole;
  std::vector<zavro::Frame> wholeFrames;
  const bool wholeOk = whole.Push(data, size, wholeFrames);

  zavro::FrameDecoder pieces;
  std::vector<zavro::Frame> frames;
  bool ok = true;
  for (size_t off = 0; off < size && ok; off += piece) {
    ok = pieces.Push(data + off, size - off < piece ? size - off : piece, frames);
  }
  if (ok != wholeOk) std::abort();
  if (ok) {
    if (frames.size() != wholeFrames.size() || pieces.Pending() != whole.Pending()) std::abort();
    size_t out = pieces.Pending();
    for (size_t i = 0; i < frames.size(); ++i) {
      if (frames[i].type != wholeFrames[i].type || frames[i].payload != wholeFrames[i].payload) std::abort();
      out += 5 + frames[i].payload.size();
    }
    if (out != size) std::abort();
  }
  return 0;
}
