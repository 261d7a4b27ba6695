// The denormal guard on arm64: FZ (bit 24) of the FPCR flushes denormal inputs and results of
// single and double precision to zero, and FIZ (bit 0, on processors with the alternate
// floating-point behaviour; reads as 0 elsewhere) flushes inputs. Writing the FPCR is cheap but
// not free, so only a register with a flag set is written.
#include <cstdint>

#include "plugin/audio/SampleLoops.h"

namespace zavro {
namespace {

constexpr std::uint64_t kFlushDenormals = (std::uint64_t{1} << 24) | 1u;

std::uint64_t ReadFpcr() noexcept {
  std::uint64_t v;
  asm volatile("mrs %0, fpcr" : "=r"(v));
  return v;
}

void WriteFpcr(std::uint64_t v) noexcept { asm volatile("msr fpcr, %0" : : "r"(v)); }

}  // namespace

DenormalsKept::DenormalsKept() noexcept : saved_(ReadFpcr()) {
  if (saved_ & kFlushDenormals) WriteFpcr(saved_ & ~kFlushDenormals);
}

DenormalsKept::~DenormalsKept() {
  if (saved_ & kFlushDenormals) WriteFpcr(saved_);
}

}  // namespace zavro
