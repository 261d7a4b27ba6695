#pragma once
// The system as zavro-live-tap sees it: the narrow set of questions the program asks the operating
// system. On a Mac they are answered by macOS; elsewhere by a stand-in that tells the truth about
// the machine it runs on, or by a simulated macOS described in a file (see SystemDescription.h),
// so the program can be run from the outside against any system it must handle.
//
// Threads: created once by `main` before anything else runs; the answers here are safe to ask
// from any thread.

#include <memory>
#include <string>

#include "live-tap/LiveTapCore/OsVersion.h"

namespace zavro::livetap {

class Platform {
 public:
  virtual ~Platform() = default;

  // The macOS version; 0.0.0 on a system that is not macOS, which has no process taps.
  virtual OsVersion osVersion() const = 0;

  // Input Monitoring: may this process listen to keyboard and mouse events system-wide?
  // `preflight` only checks; `request` shows the system's permission prompt when the user has
  // not decided yet, and answers with the decision.
  virtual bool preflightListenEventAccess() const = 0;
  virtual bool requestListenEventAccess() = 0;
};

// The variable naming a simulated-system description file. Unset or empty: this machine.
inline constexpr const char* kSystemDescriptionVariable = "ZAVRO_LIVE_TAP_SYSTEM";

// The platform for this process: the simulated macOS when the variable names a description,
// otherwise this machine. Null with `error` set when the description cannot be used.
std::unique_ptr<Platform> makePlatform(std::string& error);

}  // namespace zavro::livetap
