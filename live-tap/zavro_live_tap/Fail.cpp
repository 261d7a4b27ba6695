#include "live-tap/zavro_live_tap/Fail.h"

#include <cstdlib>

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/zavro_live_tap/Output.h"

namespace zavro::livetap {

void fail(std::string_view code, std::string_view message, std::int32_t status, int exitCode) {
  (void)writeAll(kStderr, eventLine("error", {{"code", code}, {"message", message}, {"status", status}}));
  std::_Exit(exitCode);
}

}  // namespace zavro::livetap
