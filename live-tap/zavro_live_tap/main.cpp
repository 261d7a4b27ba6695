// zavro-live-tap, the tool that ships: started by the ZAVRO desktop app, one command per process,
// on this machine as a Linux desktop.
//
// There is no macOS platform yet. It would live in live-tap/platform/mac/ and implement
// Platform.h (Core Audio's process objects, taps and aggregate devices for AudioSystem, AppKit's
// workspace, sysctl and the responsibility lookup for Processes, CoreGraphics event taps for
// EventTaps, on a MainLoop over a RealClock); this program would then make it instead. Until then
// a Mac build stops here (and in CMake) rather than answer as a Linux machine.
#if defined(__APPLE__)
#error "zavro-live-tap has no macOS platform yet (live-tap/platform/mac/): it would answer as a Linux machine"
#endif

#include <cstdlib>
#include <memory>

#include "live-tap/platform/linux/LinuxDesktopPlatform.h"
#include "live-tap/zavro_live_tap/Program.h"

int main(int argc, char** argv) {
  using namespace zavro::livetap;
  const Ending ending = runProgram(
      {argv + (argc > 0 ? 1 : 0), argv + argc}, Streams{},
      [](const Streams&, int&) { return std::make_unique<linuxdesktop::LinuxDesktopPlatform>(); });
  if (ending.threadsRunning) std::_Exit(ending.exitCode);
  return ending.exitCode;
}
