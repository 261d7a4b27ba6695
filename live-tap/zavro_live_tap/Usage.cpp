#include "live-tap/zavro_live_tap/Usage.h"

#include "live-tap/zavro_live_tap/Output.h"

namespace zavro::livetap {

int usage(const Streams& streams) {
  (void)writeAll(streams.err, kUsageText);
  return kUsageExitCode;
}

}  // namespace zavro::livetap
