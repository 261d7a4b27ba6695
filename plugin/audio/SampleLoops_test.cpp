#include "plugin/audio/SampleLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace zavro {
namespace {

// The thread's floating-point control register and the bits with which a host flushes denormal
// numbers to zero on its audio thread: FTZ and DAZ of the SSE unit's MXCSR, FZ of arm64's FPCR.
#if defined(__SSE__)
constexpr std::uint64_t kHostFlush = 0x8040;
std::uint64_t FloatControl() { return _mm_getcsr(); }
void SetFloatControl(std::uint64_t v) { _mm_setcsr(static_cast<unsigned>(v)); }
#elif defined(__aarch64__)
constexpr std::uint64_t kHostFlush = std::uint64_t{1} << 24;
std::uint64_t FloatControl() {
  std::uint64_t v;
  asm volatile("mrs %0, fpcr" : "=r"(v));
  return v;
}
void SetFloatControl(std::uint64_t v) { asm volatile("msr fpcr, %0" : : "r"(v)); }
#endif

}  // namespace
}  // namespace zavro

namespace zavro {
namespace {

template <typename T>
auto Bits(T v) {
  std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t> u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// Samples that exercise rounding and the edges of both formats, then noise.
std::vector<double> Doubles(size_t n, uint32_t seed) {
  const double special[] = {0.0, -0.0, 1.0, -1.0, 1.0 + 1e-9, 0.1, 1e-40, -1e-310, 3.5e38, -1e300,
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.5, 1.5);
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i < std::size(special) ? special[(i + seed) % std::size(special)] : d(rng);
  return v;
}

std::vector<float> Floats(size_t n, uint32_t seed) {
  std::vector<float> v;
  for (double d : Doubles(n, seed)) v.push_back(static_cast<float>(d));
  v[0] = std::numeric_limits<float>::denorm_min();
  return v;
}

struct Body {
  std::string name;
  const SampleLoops* loops;
};

std::vector<Body> Bodies() {
  std::vector<Body> b{{"portable", &PortableSampleLoops()}};
  if (Avx2SampleLoops()) b.push_back({"avx2", Avx2SampleLoops()});
  return b;
}

// Every length around the vector widths, at every misalignment of the buffers, gives exactly the
// bits of a plain conversion, and writes nothing past the end.
TEST(SampleLoops, EveryBodyMatchesPlainConversionsBitForBit) {
  const int lengths[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 512, 515};
  for (const Body& body : Bodies()) {
    for (int n : lengths) {
      for (int shift = 0; shift < 3; ++shift) {
        SCOPED_TRACE(body.name + " n=" + std::to_string(n) + " shift=" + std::to_string(shift));
        const std::vector<float> f = Floats(static_cast<size_t>(n) + 16, static_cast<uint32_t>(n));
        const std::vector<double> l = Doubles(static_cast<size_t>(n) + 16, static_cast<uint32_t>(n) + 1);
        const std::vector<double> r = Doubles(static_cast<size_t>(n) + 16, static_cast<uint32_t>(n) + 2);
        const std::vector<float> fr = Floats(static_cast<size_t>(n) + 16, static_cast<uint32_t>(n) + 3);

        std::vector<double> wide(static_cast<size_t>(n) + 8, 7.0);
        body.loops->widen(f.data() + shift, wide.data() + shift, n);
        std::vector<float> narrow(static_cast<size_t>(n) + 8, 7.0f);
        body.loops->narrow(l.data() + shift, narrow.data() + shift, n);
        std::vector<float> ild(2 * static_cast<size_t>(n) + 8, 7.0f), ilf(2 * static_cast<size_t>(n) + 8, 7.0f);
        body.loops->interleaveDouble(l.data() + shift, r.data() + shift, n, ild.data() + shift);
        body.loops->interleaveFloat(f.data() + shift, fr.data() + shift, n, ilf.data() + shift);

        for (int i = 0; i < n; ++i) {
          const size_t s = static_cast<size_t>(i + shift);
          ASSERT_EQ(Bits(wide[s]), Bits(static_cast<double>(f[s]))) << i;
          ASSERT_EQ(Bits(narrow[s]), Bits(static_cast<float>(l[s]))) << i;
          ASSERT_EQ(Bits(ild[2 * static_cast<size_t>(i) + shift]), Bits(static_cast<float>(l[s]))) << i;
          ASSERT_EQ(Bits(ild[2 * static_cast<size_t>(i) + 1 + shift]), Bits(static_cast<float>(r[s]))) << i;
          ASSERT_EQ(Bits(ilf[2 * static_cast<size_t>(i) + shift]), Bits(f[s])) << i;
          ASSERT_EQ(Bits(ilf[2 * static_cast<size_t>(i) + 1 + shift]), Bits(fr[s])) << i;
        }
        EXPECT_EQ(wide[static_cast<size_t>(n + shift)], 7.0);
        EXPECT_EQ(narrow[static_cast<size_t>(n + shift)], 7.0f);
        EXPECT_EQ(ild[2 * static_cast<size_t>(n) + shift], 7.0f);
        EXPECT_EQ(ilf[2 * static_cast<size_t>(n) + shift], 7.0f);
      }
    }
  }
}

#if defined(__SSE__) || defined(__aarch64__)
// Hosts that flush denormals to zero on their audio thread would lose tiny samples in the
// conversions; under DenormalsKept every body converts them exactly, and the host's flags come back.
TEST(SampleLoops, DenormalsSurviveAHostThatFlushesThemToZero) {
  const std::uint64_t host = FloatControl();
  SetFloatControl(host | kHostFlush);  // as the host set them
  const float tiny[] = {std::numeric_limits<float>::denorm_min(), -3e-40f, 1e-39f, 0.25f};
  for (const Body& body : Bodies()) {
    SCOPED_TRACE(body.name);
    std::vector<double> wide(std::size(tiny));
    std::vector<float> back(std::size(tiny));
    body.loops->widen(tiny, wide.data(), static_cast<int32_t>(std::size(tiny)));
    EXPECT_EQ(wide[0], 0.0) << "the flags flush denormals, or the test proves nothing";
    {
      DenormalsKept kept;
      body.loops->widen(tiny, wide.data(), static_cast<int32_t>(std::size(tiny)));
      body.loops->narrow(wide.data(), back.data(), static_cast<int32_t>(std::size(tiny)));
    }
    for (size_t i = 0; i < std::size(tiny); ++i) EXPECT_EQ(Bits(back[i]), Bits(tiny[i])) << i;
    EXPECT_EQ(FloatControl() & kHostFlush, kHostFlush) << "the host's flags did not come back";
  }
  SetFloatControl(host);
}
#endif

#if defined(__x86_64__)
// The processor is asked for AVX2 directly (the macOS toolchain has no runtime for the compiler's
// check); both must agree on this machine.
TEST(SampleLoops, TheAvx2BodiesAreChosenExactlyWhenTheProcessorHasAvx2) {
  __builtin_cpu_init();
  EXPECT_EQ(Avx2SampleLoops() != nullptr, __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(SampleLoops, AMissingChannelInterleavesAsSilence) {
  const double l[5] = {1, 2, 3, 4, 5};
  const float lf[5] = {1, 2, 3, 4, 5};
  float out[10], outf[10];
  Interleave(l, nullptr, 5, out);
  Interleave(nullptr, lf, 5, outf);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[2 * i], l[i]);
    EXPECT_EQ(out[2 * i + 1], 0.0f);
    EXPECT_EQ(outf[2 * i], 0.0f);
    EXPECT_EQ(outf[2 * i + 1], lf[i]);
  }
}

}  // namespace
}  // namespace zavro
