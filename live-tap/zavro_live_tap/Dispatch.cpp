#include "live-tap/zavro_live_tap/Dispatch.h"

#include "live-tap/zavro_live_tap/Check.h"
#include "live-tap/zavro_live_tap/Fail.h"
#include "live-tap/zavro_live_tap/PttAccess.h"
#include "live-tap/zavro_live_tap/Sessions.h"
#include "live-tap/zavro_live_tap/Usage.h"

namespace zavro::livetap {
namespace {

int failTooOld(const Platform& platform, const SystemFacts& facts, const Streams& streams) {
  return fail(streams, "macos_too_old", platform.tapsUnavailableMessage(facts.macos), 0, 2);
}

}  // namespace

int dispatch(Platform& platform, const SystemFacts& facts, const Command& command,
             const Streams& streams) {
  switch (command.kind) {
    case Command::Kind::capture:
      if (!facts.supported) return failTooOld(platform, facts, streams);
      return runCapture(platform, facts, command.pid, streams);
    case Command::Kind::pttAccess:
      return pttAccess(platform, command.request, streams);
    case Command::Kind::check:
      return check(facts, streams);
    case Command::Kind::list:
      if (!facts.supported) return failTooOld(platform, facts, streams);
      return runList(platform, facts, streams);
    case Command::Kind::ptt:
      return runPtt(platform, facts, streams);
    case Command::Kind::help:
      break;
  }
  return usage(streams);
}

bool isSession(const Command& command) {
  return command.kind == Command::Kind::capture || command.kind == Command::Kind::ptt;
}

}  // namespace zavro::livetap
