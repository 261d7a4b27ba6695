#include "plugin/vst3/StreamIO.h"

#include <algorithm>

namespace zavro::vst3 {

bool WriteAll(IBStream& stream, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const auto ask = static_cast<int32>(std::min<size_t>(size - done, 1u << 20));
    int32 written = 0;
    if (stream.write(const_cast<uint8_t*>(data + done), ask, &written) != kResultOk || written <= 0) return false;
    done += static_cast<size_t>(std::min(written, ask));
  }
  return true;
}

bool ReadToEnd(IBStream& stream, std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  constexpr size_t kPiece = 4096;
  for (;;) {
    const size_t at = out.size();
    // One byte over the limit is enough to know the stream is too big.
    const size_t ask = std::min(kPiece, limit + 1 - at);
    out.resize(at + ask);
    int32 got = 0;
    const tresult r = stream.read(out.data() + at, static_cast<int32>(ask), &got);
    got = std::clamp<int32>(got, 0, static_cast<int32>(ask));
    out.resize(at + static_cast<size_t>(got));
    if (out.size() > limit) return false;
    // Streams signal their end either way: a short read of nothing, or an error code.
    if (r != kResultOk || got == 0) return true;
  }
}

}  // namespace zavro::vst3
