// The sample loops' AVX2 bodies, and the check that the processor and the system can run them.
#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>

#include "plugin/audio/SampleLoopBodies.h"
#include "plugin/audio/SampleLoops.h"

namespace zavro {
namespace {

using sampleloops::ConvertLoop;
using sampleloops::InterleaveLoop;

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

// Asked of the processor itself rather than through the compiler's __builtin_cpu_supports, whose
// runtime (___cpu_model) the macOS toolchain does not ship. AVX2 needs the instructions
// (CPUID leaf 7, EBX bit 5) and a system that saves the wide registers on a switch: AVX and
// OSXSAVE (leaf 1, ECX bits 28 and 27), and XMM and YMM state enabled in XCR0 (bits 1 and 2).
bool ProcessorHasAvx2() noexcept {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
  std::uint32_t xcr0Low = 0, xcr0High = 0;
  asm volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 0x6) != 0x6) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & (1u << 5)) != 0;
}

}  // namespace

const SampleLoops* Avx2SampleLoops() noexcept {
  static const SampleLoops* const loops = ProcessorHasAvx2() ? &kAvx2 : nullptr;
  return loops;
}

}  // namespace zavro
