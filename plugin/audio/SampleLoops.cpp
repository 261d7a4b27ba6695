#include "plugin/audio/SampleLoops.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZAVRO_HAS_AVX2_BODIES 1
#endif
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zavro {
namespace {

// Portable bodies: plain loops the compiler vectorises for the baseline instruction set.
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

const SampleLoops kPortable{ConvertLoop<float, double>, ConvertLoop<double, float>, InterleaveLoop<double>,
                            InterleaveLoop<float>};

#if ZAVRO_HAS_AVX2_BODIES
// AVX2 bodies, written with intrinsics because the compiler's own vectorisation of these loops
// spends up to half as many instructions again (it widens floats half a register at a time). The
// tails take the portable loops, which round the same way.
#define ZAVRO_AVX2 __attribute__((target("avx2")))

// Four samples per step; unrolled so that the loop's own bookkeeping costs little.
ZAVRO_AVX2 void WidenAvx2(const float* src, double* dst, int32_t n) noexcept {
  int32_t i = 0;
#pragma GCC unroll 8
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(dst + i, _mm256_cvtps_pd(_mm_loadu_ps(src + i)));
  ConvertLoop(src + i, dst + i, n - i);
}

ZAVRO_AVX2 void NarrowAvx2(const double* src, float* dst, int32_t n) noexcept {
  int32_t i = 0;
#pragma GCC unroll 8
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, _mm256_cvtpd_ps(_mm256_loadu_pd(src + i)));
  ConvertLoop(src + i, dst + i, n - i);
}

// Four frames per step: l0 r0 l1 r1 | l2 r2 l3 r3.
ZAVRO_AVX2 void InterleaveDoubleAvx2(const double* left, const double* right, int32_t k, float* out) noexcept {
  int32_t i = 0;
#pragma GCC unroll 4
  for (; i + 4 <= k; i += 4) {
    const __m128 l = _mm256_cvtpd_ps(_mm256_loadu_pd(left + i)), r = _mm256_cvtpd_ps(_mm256_loadu_pd(right + i));
    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
  InterleaveLoop(left + i, right + i, k - i, out + 2 * i);
}

// Eight frames per step; the unpacks work within each 128-bit half, the permutes put the halves
// in order.
ZAVRO_AVX2 void InterleaveFloatAvx2(const float* left, const float* right, int32_t k, float* out) noexcept {
  int32_t i = 0;
#pragma GCC unroll 2
  for (; i + 8 <= k; i += 8) {
    const __m256 l = _mm256_loadu_ps(left + i), r = _mm256_loadu_ps(right + i);
    const __m256 lo = _mm256_unpacklo_ps(l, r), hi = _mm256_unpackhi_ps(l, r);
    _mm256_storeu_ps(out + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(out + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }
  InterleaveLoop(left + i, right + i, k - i, out + 2 * i);
}

const SampleLoops kAvx2{WidenAvx2, NarrowAvx2, InterleaveDoubleAvx2, InterleaveFloatAvx2};

bool ProcessorHasAvx2() noexcept {
#if defined(__APPLE__)
  // Zig's runtime for macOS lacks the processor model __builtin_cpu_supports reads; until the
  // processor is asked directly, Intel Macs take the portable loops.
  return false;
#else
  __builtin_cpu_init();  // may run before the runtime's own constructor has filled in the answer
  return __builtin_cpu_supports("avx2");
#endif
}
const SampleLoops* const gAvx2 = ProcessorHasAvx2() ? &kAvx2 : nullptr;
#else
const SampleLoops* const gAvx2 = nullptr;
#endif

// Chosen while the library loads, before any audio thread exists.
const SampleLoops& gLoops = gAvx2 ? *gAvx2 : kPortable;

template <typename Sample>
void InterleaveAny(const Sample* left, const Sample* right, int32_t k, float* out) noexcept {
  for (int32_t i = 0; i < k; ++i) {
    out[2 * i] = left ? static_cast<float>(left[i]) : 0.0f;
    out[2 * i + 1] = right ? static_cast<float>(right[i]) : 0.0f;
  }
}

}  // namespace

const SampleLoops& PortableSampleLoops() noexcept { return kPortable; }
const SampleLoops* Avx2SampleLoops() noexcept { return gAvx2; }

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

#if defined(__SSE__)
namespace {
constexpr unsigned kFlushDenormals = 0x8040;  // FTZ (bit 15) and DAZ (bit 6) of MXCSR
}  // namespace

DenormalsKept::DenormalsKept() noexcept : saved_(_mm_getcsr()) {
  if (saved_ & kFlushDenormals) _mm_setcsr(saved_ & ~kFlushDenormals);
}

DenormalsKept::~DenormalsKept() {
  if (saved_ & kFlushDenormals) _mm_setcsr(saved_);
}
#else
DenormalsKept::DenormalsKept() noexcept = default;
DenormalsKept::~DenormalsKept() = default;
#endif

}  // namespace zavro
