#pragma once
// The portable bodies of the sample loops, shared by SampleLoops.cpp and the processor-specific
// bodies, whose tails they finish (so both round the same way). Internal to zavro_audio.

#include <cstdint>

namespace zavro::sampleloops {

// Plain loops the compiler vectorises for the baseline instruction set (SSE2 on x86-64, NEON on
// arm64).
template <typename From, typename To>
void ConvertLoop(const From* __restrict src, To* __restrict dst, int32_t n) noexcept {
  for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<To>(src[i]);
}

template <typename Sample>
void InterleaveLoop(const Sample* __restrict left, const Sample* __restrict right, int32_t k,
                    float* __restrict out) noexcept {
  for (int32_t i = 0; i < k; ++i) {
    out[2 * i] = static_cast<float>(left[i]);
    out[2 * i + 1] = static_cast<float>(right[i]);
  }
}

}  // namespace zavro::sampleloops
