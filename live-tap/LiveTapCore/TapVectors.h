#pragma once
// The IO block's inner loops as wide as the processor goes, for TapBuffers.cpp (internal to
// LiveTapCore): SSE2 on x86-64 (x86_64/), none yet on arm64 (arm64/: the portable loops there are
// vectorised by the compiler). Each does the first frames or samples it can in whole vectors and
// says how many; the caller's portable loop does the rest. No allocation, no system call.

#include <cstddef>

namespace zavro::livetap::vectors {

// Writes l[i], r[i] as out[2i], out[2i + 1] for i below the returned count (at most `frames`), and
// raises `level` to the largest magnitude among them; an infinity or a NaN there makes `level`
// infinite, and the caller then measures again, passing over what is not finite.
std::size_t interleaveAndMeter(const float* l, const float* r, std::size_t frames, float* out, float& level);

// Raises lanes[k] to the largest finite magnitude among the first samples (the returned count, at
// most `n`, a multiple of 8) with index ≡ k (mod 8), or any lane for any of them; samples that are
// not finite count as 0.
std::size_t finitePeakLanes(const float* samples, std::size_t n, float lanes[8]);

}  // namespace zavro::livetap::vectors
