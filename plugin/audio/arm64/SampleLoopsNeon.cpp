// arm64 has no wider body: NEON is the baseline there, and the portable loops are vectorised
// with it.
#include "plugin/audio/SampleLoops.h"

namespace zavro {

const SampleLoops* Avx2SampleLoops() noexcept { return nullptr; }

}  // namespace zavro
