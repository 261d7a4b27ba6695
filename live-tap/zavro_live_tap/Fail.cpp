#include "live-tap/zavro_live_tap/Fail.h"

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/zavro_live_tap/Output.h"

namespace zavro::livetap {

int fail(const Streams& streams, std::string_view code, std::string_view message,
         std::int32_t status, int exitCode) {
  (void)writeAll(streams.err,
                 eventLine("error", {{"code", code}, {"message", message}, {"status", status}}));
  return exitCode;
}

}  // namespace zavro::livetap
