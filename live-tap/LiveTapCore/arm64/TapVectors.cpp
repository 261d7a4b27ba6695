// arm64: no hand-written vectors; the portable loops do every frame.
#include "live-tap/LiveTapCore/TapVectors.h"

namespace zavro::livetap::vectors {

std::size_t interleaveAndMeter(const float*, const float*, std::size_t, float*, float&) { return 0; }

std::size_t finitePeakLanes(const float*, std::size_t, float[8]) { return 0; }

}  // namespace zavro::livetap::vectors
