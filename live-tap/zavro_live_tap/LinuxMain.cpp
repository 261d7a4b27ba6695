// zavro-live-tap, the tool that ships: started by the ZAVRO desktop app, one command per process,
// on this machine as a Linux desktop. The build takes this entry point on Linux.
//
// There is no macOS platform yet. It would live in live-tap/platform/mac/ and implement
// Platform.h (Core Audio's process objects, taps and aggregate devices for AudioSystem, AppKit's
// workspace, sysctl and the responsibility lookup for Processes, CoreGraphics event taps for
// EventTaps, on a MainLoop over a RealClock), with an entry point of its own beside this one that
// makes it. Until then a Mac build leaves the tool out (live-tap/CMakeLists.txt) rather than
// answer as a Linux machine.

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
