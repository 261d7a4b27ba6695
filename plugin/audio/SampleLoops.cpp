#include "plugin/audio/SampleLoops.h"

#include <cstring>

#include "plugin/audio/SampleLoopBodies.h"

// The processor's own pieces (Avx2SampleLoops, DenormalsKept) are in x86_64/ and arm64/; the build
// takes the folder of the target's processor.

namespace zavro {
namespace {

using sampleloops::ConvertLoop;
using sampleloops::InterleaveLoop;

const SampleLoops kPortable{ConvertLoop<float, double>, ConvertLoop<double, float>, InterleaveLoop<double>,
                            InterleaveLoop<float>};

// Chosen while the library loads, before any audio thread exists.
const SampleLoops& gLoops = Avx2SampleLoops() ? *Avx2SampleLoops() : kPortable;

template <typename Sample>
void InterleaveAny(const Sample* left, const Sample* right, int32_t k, float* out) noexcept {
  for (int32_t i = 0; i < k; ++i) {
    out[2 * i] = left ? static_cast<float>(left[i]) : 0.0f;
    out[2 * i + 1] = right ? static_cast<float>(right[i]) : 0.0f;
  }
}

}  // namespace

const SampleLoops& PortableSampleLoops() noexcept { return kPortable; }

void ConvertSamples(const float* src, double* dst, int32_t n) noexcept { gLoops.widen(src, dst, n); }
void ConvertSamples(const double* src, float* dst, int32_t n) noexcept { gLoops.narrow(src, dst, n); }
void ConvertSamples(const double* src, double* dst, int32_t n) noexcept {
  if (n > 0) std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(n));
}

void Interleave(const double* left, const double* right, int32_t k, float* out) noexcept {
  if (left && right) return gLoops.interleaveDouble(left, right, k, out);
  InterleaveAny(left, right, k, out);
}

void Interleave(const float* left, const float* right, int32_t k, float* out) noexcept {
  if (left && right) return gLoops.interleaveFloat(left, right, k, out);
  InterleaveAny(left, right, k, out);
}

}  // namespace zavro
