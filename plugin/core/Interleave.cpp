#include "plugin/core/BlockStream.h"
#include "plugin/core/TargetClones.h"

namespace zavro {
namespace {

// Chosen once per process by the loader (an ifunc): AVX2 where the processor has it.
template <typename Sample>
inline void InterleaveBoth(const Sample* __restrict left, const Sample* __restrict right, int32_t k,
                           float* __restrict out) noexcept {
  for (int32_t i = 0; i < k; ++i) {
    out[2 * i] = static_cast<float>(left[i]);
    out[2 * i + 1] = static_cast<float>(right[i]);
  }
}

ZAVRO_TARGET_CLONES void BothDouble(const double* left, const double* right,
                                                                   int32_t k, float* out) noexcept {
  InterleaveBoth(left, right, k, out);
}

ZAVRO_TARGET_CLONES void BothFloat(const float* left, const float* right,
                                                                  int32_t k, float* out) noexcept {
  InterleaveBoth(left, right, k, out);
}

template <typename Sample>
void InterleaveAny(const Sample* left, const Sample* right, int32_t k, float* out) noexcept {
  for (int32_t i = 0; i < k; ++i) {
    out[2 * i] = left ? static_cast<float>(left[i]) : 0.0f;
    out[2 * i + 1] = right ? static_cast<float>(right[i]) : 0.0f;
  }
}

}  // namespace

void Interleave(const double* left, const double* right, int32_t k, float* out) noexcept {
  if (left && right) return BothDouble(left, right, k, out);
  InterleaveAny(left, right, k, out);
}

void Interleave(const float* left, const float* right, int32_t k, float* out) noexcept {
  if (left && right) return BothFloat(left, right, k, out);
  InterleaveAny(left, right, k, out);
}

}  // namespace zavro
