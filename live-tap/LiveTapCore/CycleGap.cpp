#include "live-tap/LiveTapCore/CycleGap.h"

namespace zavro::livetap {

std::int64_t missedCycles(const IOCycleTime& previous, const IOCycleTime& now) {
  if (!previous.known() || !now.known() || now.startNs <= previous.startNs) return 0;
  const std::int64_t elapsed = now.startNs - previous.startNs;
  const std::int64_t cycles = (elapsed + previous.periodNs / 2) / previous.periodNs;
  return cycles > 1 ? cycles - 1 : 0;
}

}  // namespace zavro::livetap
