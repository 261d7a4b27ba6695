#pragma once
// The IO block's inner loops on arm64: TapBuffers.cpp's "TapVectors.h" there (x86_64/TapVectors.h
// has the contract). No hand-written vectors: the portable loops, which the compiler vectorises
// with NEON, do every frame.

#include <cstddef>

namespace zavro::livetap::vectors {

inline std::size_t interleaveAndMeter(const float*, const float*, std::size_t, float*, float&) { return 0; }

inline std::size_t finitePeakLanes(const float*, std::size_t, float[8]) { return 0; }

}  // namespace zavro::livetap::vectors
