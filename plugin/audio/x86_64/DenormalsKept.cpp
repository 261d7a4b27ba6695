// The denormal guard on x86-64: the FTZ (bit 15) and DAZ (bit 6) flags of the SSE unit's MXCSR.
#include <xmmintrin.h>

#include "plugin/audio/SampleLoops.h"

namespace zavro {
namespace {
constexpr unsigned kFlushDenormals = 0x8040;
}  // namespace

DenormalsKept::DenormalsKept() noexcept : saved_(_mm_getcsr()) {
  if (saved_ & kFlushDenormals) _mm_setcsr(static_cast<unsigned>(saved_ & ~kFlushDenormals));
}

DenormalsKept::~DenormalsKept() {
  if (saved_ & kFlushDenormals) _mm_setcsr(static_cast<unsigned>(saved_));
}

}  // namespace zavro
