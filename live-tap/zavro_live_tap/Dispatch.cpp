#include "live-tap/zavro_live_tap/Dispatch.h"

#include "live-tap/zavro_live_tap/Check.h"
#include "live-tap/zavro_live_tap/Fail.h"
#include "live-tap/zavro_live_tap/PttAccess.h"
#include "live-tap/zavro_live_tap/Sessions.h"
#include "live-tap/zavro_live_tap/Usage.h"

namespace zavro::livetap {
namespace {

[[noreturn]] void failTooOld(const Platform& platform, const SystemFacts& facts) {
  fail("macos_too_old", platform.tapsUnavailableMessage(facts.macos), 0, 2);
}

}  // namespace

int dispatch(Platform& platform, const SystemFacts& facts, const Command& command) {
  switch (command.kind) {
    case Command::Kind::capture:
      if (!facts.supported) failTooOld(platform, facts);
      runCapture(platform, facts, command.pid);
    case Command::Kind::pttAccess:
      return pttAccess(platform, command.request);
    case Command::Kind::check:
      return check(facts);
    case Command::Kind::list:
      if (!facts.supported) failTooOld(platform, facts);
      return runList(platform, facts);
    case Command::Kind::ptt:
      runPtt(platform, facts);
    case Command::Kind::help:
      break;
  }
  return usage();
}

}  // namespace zavro::livetap
