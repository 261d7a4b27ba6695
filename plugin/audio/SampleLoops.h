#pragma once
// The audio path's sample loops: converting between the host's samples and the plug-in's doubles,
// and interleaving two channels into a live block. They run on the audio thread for every frame,
// so each has a portable body and, on x86-64 processors with AVX2, a vectorised one, picked once
// when the library loads. Both give the same bits. No lock, no allocation, no system call.

#include <cstdint>

namespace zavro {

// dst[0..n) = src[0..n), converted (rounded to the nearest float when narrowing). Buffers must not
// overlap.
void ConvertSamples(const float* src, double* dst, int32_t n) noexcept;
void ConvertSamples(const double* src, float* dst, int32_t n) noexcept;
void ConvertSamples(const double* src, double* dst, int32_t n) noexcept;

// out[0..2k) = left[0] right[0] left[1] right[1] ..., rounded to float; a null channel is silence.
void Interleave(const double* left, const double* right, int32_t k, float* out) noexcept;
void Interleave(const float* left, const float* right, int32_t k, float* out) noexcept;

// Conversions give back every sample exactly only while the floating-point unit keeps denormal
// numbers, yet many hosts run their audio threads with them flushed to zero (the FTZ and DAZ flags
// of the SSE unit on x86-64, FZ of the FPCR on arm64): a tiny input sample would come out as 0.
// For its lifetime, an object of this type clears those flags on the calling thread; the thread's
// own flags come back when it goes. Real-time safe (it reads the thread's control register, and
// writes it only when a flag is set).
class DenormalsKept {
 public:
  DenormalsKept() noexcept;
  ~DenormalsKept();
  DenormalsKept(const DenormalsKept&) = delete;
  DenormalsKept& operator=(const DenormalsKept&) = delete;

 private:
  std::uint64_t saved_ = 0;
};

// The two bodies, for tests and benchmarks that compare them. `Avx2SampleLoops` is null where the
// processor (or the build: arm64) has no AVX2.
struct SampleLoops {
  void (*widen)(const float* src, double* dst, int32_t n) noexcept;
  void (*narrow)(const double* src, float* dst, int32_t n) noexcept;
  void (*interleaveDouble)(const double* left, const double* right, int32_t k, float* out) noexcept;
  void (*interleaveFloat)(const float* left, const float* right, int32_t k, float* out) noexcept;
};
const SampleLoops& PortableSampleLoops() noexcept;
const SampleLoops* Avx2SampleLoops() noexcept;

}  // namespace zavro
