// Arbitrary bytes as the saved state a host hands back, through the framework Instance into the
// plug-in's restore (with the editor open, so the restored state is reported to the page). The
// restore must never crash, and whatever it kept must save and restore again unchanged.
//
// Input: byte 0 bit 0 chooses the form of the rest:
//   set    the rest is the plug-in's text, framed as the plug-in frames it (its 32-bit length
//          before it, the framework's bypass flag, byte 0 bit 1, after it), so that the fuzzer
//          works on the JSON rather than on the length;
//   clear  the rest is the whole state, as is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/plugin/FuzzHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size - 1 > INT32_MAX) return 0;
  static zavro::fuzz::FuzzHost host;
  host.Reset();
  std::vector<uint8_t> state;
  if (data[0] & 1) {
    const int32_t length = static_cast<int32_t>(size - 1);
    const int32_t bypass = (data[0] >> 1) & 1;
    const auto* l = reinterpret_cast<const uint8_t*>(&length);  // little-endian, as saved
    const auto* b = reinterpret_cast<const uint8_t*>(&bypass);
    state.insert(state.end(), l, l + 4);
    state.insert(state.end(), data + 1, data + size);
    state.insert(state.end(), b, b + 4);
  } else {
    state.assign(data + 1, data + size);
  }
  host.instance.LoadState(state.data(), state.size());
  zavro::fuzz::CheckStateRoundTrip(host.instance);
  return 0;
}
