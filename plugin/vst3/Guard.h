#pragma once
// The host boundary: no exception may leave an interface method (hosts are not prepared for
// one), so methods that can allocate run their body through Guarded, which answers `fallback`
// instead.

namespace zavro::vst3 {

template <typename Result, typename Body>
Result Guarded(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace zavro::vst3
