#include "live-tap/zavro_live_tap/PttAccess.h"

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/zavro_live_tap/Output.h"

namespace zavro::livetap {

int pttAccess(Platform& platform, bool request, const Streams& streams) {
  const bool granted =
      request ? platform.eventTaps().requestListenEventAccess()
              : platform.eventTaps().preflightListenEventAccess();
  (void)writeAll(streams.out, eventLine("ptt_access", {{"granted", granted}}));
  return 0;
}

}  // namespace zavro::livetap
