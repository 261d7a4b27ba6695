// zavro-live-tap-test: zavro-live-tap for the tests, benchmarks and the demo. The same program as
// the tool that ships, except that it runs on a simulated Mac when ZAVRO_LIVE_TAP_SYSTEM names a
// description of one (platform/simulated/SystemDescription.h); without the variable it runs on
// this machine, as the tool does. Never installed.
//
// A description that cannot be used is a mistake of whoever set up the test or demo, not a state
// of the system: it gets the "system_description" error and an exit code of its own (78,
// EX_CONFIG).

#include <cstdlib>
#include <memory>
#include <string>

#include "live-tap/platform/linux/LinuxDesktopPlatform.h"
#include "live-tap/platform/simulated/SimulatedMac.h"
#include "live-tap/platform/simulated/SystemDescription.h"
#include "live-tap/zavro_live_tap/Fail.h"
#include "live-tap/zavro_live_tap/Program.h"

namespace {

using namespace zavro::livetap;

constexpr const char* kSystemDescriptionVariable = "ZAVRO_LIVE_TAP_SYSTEM";
constexpr int kBadSystemDescriptionExit = 78;

std::unique_ptr<Platform> makePlatform(const Streams& streams, int& exitCode) {
  const char* path = std::getenv(kSystemDescriptionVariable);
  if (path == nullptr || *path == '\0') return std::make_unique<linuxdesktop::LinuxDesktopPlatform>();
  SystemDescription description;
  std::string reason;
  if (!readSystemDescription(path, description, reason)) {
    exitCode = fail(streams, "system_description",
                    "ZAVRO couldn’t use the simulated system description (" + std::string(path) +
                        ": " + reason + ").",
                    0, kBadSystemDescriptionExit);
    return nullptr;
  }
  return std::make_unique<SimulatedMac>(description);
}

}  // namespace

int main(int argc, char** argv) {
  const Ending ending = runProgram({argv + (argc > 0 ? 1 : 0), argv + argc}, Streams{}, makePlatform);
  if (ending.threadsRunning) std::_Exit(ending.exitCode);
  return ending.exitCode;
}
