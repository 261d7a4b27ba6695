#include "live-tap/LiveTapCore/CycleGap.h"

namespace zavro::livetap {

std::int64_t missedCycles(const IOCycleTime& previous, const IOCycleTime& now) {
  if (!previous.known() || !now.known()) return 0;
  if (previous.counted() && now.counted() && previous.clock == now.clock &&
      now.startFrame >= previous.startFrame) {
    const std::int64_t lost = now.startFrame - (previous.startFrame + previous.frames);
    if (lost <= 0) return 0;
    const std::int64_t cycles = (lost + now.frames / 2) / now.frames;
    return cycles > 0 ? cycles : 1;
  }
  const std::int64_t uncovered = now.startNs - (previous.startNs + previous.periodNs);
  return uncovered > 0 ? uncovered / now.periodNs : 0;
}

}  // namespace zavro::livetap
