#include "plugin/link/FrameDecoder.h"

namespace zavro {

bool FrameDecoder::Push(const void* data, size_t n, std::vector<Frame>& frames) {
  const auto* p = static_cast<const uint8_t*>(data);
  buffer.insert(buffer.end(), p, p + n);
  size_t off = 0;
  while (buffer.size() - off >= 4) {
    const uint8_t* h = buffer.data() + off;
    const uint32_t len = uint32_t{h[0]} | uint32_t{h[1]} << 8 | uint32_t{h[2]} << 16 | uint32_t{h[3]} << 24;
    if (len == 0 || len > kMaxFrameLength) return false;
    if (buffer.size() - off - 4 < len) break;
    Frame f;
    f.type = h[4];
    f.payload.assign(reinterpret_cast<const char*>(h + 5), len - 1);
    frames.push_back(std::move(f));
    off += size_t{len} + 4;
  }
  // Consumed bytes go once per call, not once per frame.
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(off));
  return true;
}

}  // namespace zavro
