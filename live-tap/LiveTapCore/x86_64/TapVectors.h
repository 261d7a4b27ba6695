#pragma once
// The IO block's inner loops in SSE2, the baseline of every x86-64 processor: TapBuffers.cpp's
// "TapVectors.h" on x86-64 (the build puts the folder of the target's processor on its include
// path; arm64/TapVectors.h is the other). Inline, so that they cost no call in the IO block.
//
// Each does the first frames or samples it can in whole vectors and says how many; the caller's
// portable loop does the rest. No allocation, no system call.
//   interleaveAndMeter(l, r, frames, out, level): writes l[i], r[i] as out[2i], out[2i + 1] for i
//     below the returned count (at most `frames`), and raises `level` to the largest magnitude
//     among them; an infinity or a NaN there makes `level` infinite, and the caller then measures
//     again, passing over what is not finite.
//   finitePeakLanes(samples, n, lanes): raises the eight `lanes` to the largest finite magnitudes
//     among the first samples (the returned count, at most `n`); samples that are not finite
//     count as 0.

#include <emmintrin.h>

#include <cstddef>
#include <limits>

namespace zavro::livetap::vectors {

inline std::size_t interleaveAndMeter(const float* l, const float* r, std::size_t both, float* o, float& level) {
  std::size_t i = 0;
  // The common layout (one buffer per channel), eight then four frames at a time, metered from
  // the interleaved vectors. Per lane, MAXPS (a, b) is "a > b ? a : b", so a NaN in `b` comes
  // through; MINPS with infinity turns it into infinity, which sticks in the running maximum
  // and sends the block to the caller's careful measurement. A NaN in `a` is passed over, as it
  // should be. Every instruction works in place, so the loop needs no register copies beyond
  // one per unpack.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const auto step = [&](std::size_t at, __m128 m) {
    const __m128 l4 = _mm_loadu_ps(l + at);
    const __m128 r4 = _mm_loadu_ps(r + at);
    const __m128 lo = _mm_unpacklo_ps(l4, r4);
    const __m128 hi = _mm_unpackhi_ps(l4, r4);
    _mm_storeu_ps(o + 2 * at, lo);
    _mm_storeu_ps(o + 2 * at + 4, hi);
    const __m128 larger = _mm_max_ps(_mm_and_ps(lo, magnitude), _mm_and_ps(hi, magnitude));
    return _mm_max_ps(m, _mm_min_ps(larger, infinity));
  };
  __m128 m0 = _mm_setzero_ps(), m1 = m0;
  for (; i + 8 <= both; i += 8) {
    m0 = step(i, m0);
    m1 = step(i + 4, m1);
  }
  if (i + 4 <= both) {
    m0 = step(i, m0);
    i += 4;
  }
  float maxima[4];
  _mm_storeu_ps(maxima, _mm_max_ps(m0, m1));
  for (const float m : maxima) level = m > level ? m : level;
  return i;
}

inline std::size_t finitePeakLanes(const float* s, std::size_t n, float lanes[8]) {
  std::size_t i = 0;
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const auto finiteMagnitudes = [&](const float* at) {
    const __m128 a = _mm_and_ps(_mm_loadu_ps(at), magnitude);
    return _mm_and_ps(a, _mm_cmplt_ps(a, infinity));  // NaN and infinity compare false: 0
  };
  __m128 m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
  for (; i + 16 <= n; i += 16) {
    m0 = _mm_max_ps(finiteMagnitudes(s + i), m0);
    m1 = _mm_max_ps(finiteMagnitudes(s + i + 4), m1);
    m2 = _mm_max_ps(finiteMagnitudes(s + i + 8), m2);
    m3 = _mm_max_ps(finiteMagnitudes(s + i + 12), m3);
  }
  _mm_storeu_ps(lanes, _mm_max_ps(_mm_max_ps(m0, m2), _mm_loadu_ps(lanes)));
  _mm_storeu_ps(lanes + 4, _mm_max_ps(_mm_max_ps(m1, m3), _mm_loadu_ps(lanes + 4)));
  return i;
}

}  // namespace zavro::livetap::vectors
