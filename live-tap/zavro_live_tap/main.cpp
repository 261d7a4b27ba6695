// zavro-live-tap: started by the ZAVRO desktop app, one command per process.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "live-tap/LiveTapCore/Command.h"
#include "live-tap/platform/Platform.h"
#include "live-tap/zavro_live_tap/Dispatch.h"
#include "live-tap/zavro_live_tap/Fail.h"
#include "live-tap/zavro_live_tap/SystemFacts.h"
#include "live-tap/zavro_live_tap/Usage.h"

namespace {

// A simulated-system description that cannot be used is a mistake of whoever set up the test or
// demo, not a state of the system: it gets an exit code of its own (EX_CONFIG).
constexpr int kBadSystemDescriptionExit = 78;

}  // namespace

int main(int argc, char** argv) {
  using namespace zavro::livetap;
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  // A command line that cannot be parsed is the caller's mistake whatever the system: it is
  // answered before anything about the system is read, a broken simulated one included.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Command command = parseCommand(args);
  if (command.kind == Command::Kind::help) return usage();

  std::string error;
  const std::unique_ptr<Platform> platform = makePlatform(error);
  if (!platform) {
    fail("system_description", "ZAVRO couldn’t use the simulated system description (" + error + ").",
         0, kBadSystemDescriptionExit);
  }
  const SystemFacts facts = readSystemFacts(*platform);
  return dispatch(*platform, facts, command);
}
