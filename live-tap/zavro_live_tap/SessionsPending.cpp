// The sessions behind `list`, `capture` and `ptt` are not part of this build yet. Until they are,
// each command ends with one error line on the stream its events use and a non-zero exit code, so
// that no caller mistakes it for a success.

#include <cstdlib>

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/zavro_live_tap/Fail.h"
#include "live-tap/zavro_live_tap/Output.h"
#include "live-tap/zavro_live_tap/Sessions.h"

namespace zavro::livetap {

void runList(Platform&, const SystemFacts&) {
  fail("not_implemented", "ZAVRO can’t list apps yet: this build of zavro-live-tap has no app list.",
       0, 2);
}

void runCapture(Platform&, const SystemFacts&, std::int32_t) {
  fail("not_implemented",
       "ZAVRO can’t capture app audio yet: this build of zavro-live-tap has no capture session.", 0,
       2);
}

void runPtt(Platform&, const SystemFacts&) {
  // The watcher reports everything on standard output, its start-up failures included (exit 3).
  (void)writeAll(kStdout,
                 eventLine("error", {{"code", "not_implemented"},
                                     {"message",
                                      "ZAVRO can’t watch a push-to-talk key yet: this build of "
                                      "zavro-live-tap has no push-to-talk watcher."}}));
  std::_Exit(3);
}

}  // namespace zavro::livetap
