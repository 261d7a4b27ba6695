#include "live-tap/zavro_live_tap/Check.h"

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/zavro_live_tap/Output.h"

namespace zavro::livetap {

int check(const SystemFacts& facts, const Streams& streams) {
  (void)writeAll(streams.out,
                 eventLine("check", {{"supported", facts.supported}, {"macos", facts.macos}}));
  return 0;
}

}  // namespace zavro::livetap
