#pragma once
// The system as zavro-live-tap sees it, in the shape of the Mac's services: audio objects, taps and
// devices (`AudioSystem`), the running apps and the desktop's notifications (`Workspace`), process
// facts (`Processes`), system-wide input (`EventTaps`), and the main loop everything is delivered
// on. The sessions reach the system only through this layer.
//
// Implementations: a simulated Mac that answers from a described world (SystemDescription.h), and
// this machine as it is. Signals and the standard streams are always the real ones.
//
// Threads: created once by `main` before anything else runs; each service states its own rules.

#include <memory>
#include <string>

#include "live-tap/LiveTapCore/OsVersion.h"
#include "live-tap/platform/AudioSystem.h"
#include "live-tap/platform/EventTaps.h"
#include "live-tap/platform/MainLoop.h"
#include "live-tap/platform/Processes.h"
#include "live-tap/platform/Workspace.h"

namespace zavro::livetap {

class Platform {
 public:
  virtual ~Platform() = default;

  // The macOS version; 0.0.0 on a system that is not macOS.
  virtual OsVersion osVersion() const = 0;
  // Can this system tap apps' audio? On a Mac: it runs macOS 14.2 or later.
  virtual bool canTapApps() const = 0;

  virtual AudioSystem& audio() = 0;
  virtual Workspace& workspace() = 0;
  virtual Processes& processes() = 0;
  virtual EventTaps& eventTaps() = 0;
  virtual MainLoop& mainLoop() = 0;
};

// The variable naming a simulated-system description file. Unset or empty: this machine.
inline constexpr const char* kSystemDescriptionVariable = "ZAVRO_LIVE_TAP_SYSTEM";

// The platform for this process: the simulated Mac when the variable names a description,
// otherwise this machine. Null with `error` set when the description cannot be used.
std::unique_ptr<Platform> makePlatform(std::string& error);

}  // namespace zavro::livetap
