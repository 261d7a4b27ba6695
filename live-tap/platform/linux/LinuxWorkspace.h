#pragma once
// The running applications of a Linux desktop, in the shape of the Mac's workspace, and its
// notifications.
//
// Apps: the processes with a window (when an X server is there), and the app of every process the
// audio graph knows (the process of each output stream and each client) by the app rule
// (AppRule.h, LinuxApps.h: the nearest process with a window, else the topmost ancestor running
// the same program), from the latest snapshot of the machine. They are all regular apps (a
// desktop has no Dock to tell agents apart); the workspace's order is the order of their pids.
// The name is what a dock or a mixer shows (AppNames.h): for an app with a window, the Name of the
// desktop entry of its window's class (DesktopEntries.h), else that class; else the
// "application.name" the graph gives for the app's own process, without what audio libraries add
// to it; else the program's name. The bundle identifier is
// the portal's app id of a sandboxed app (from any of its processes), absent otherwise.
// Activation comes from the X server's active window (X11Input.h), sleep from logind (Logind.h).
//
// Threads: `runningApplications` from any thread; observers are delivered on the main loop.

#include <functional>

#include "live-tap/platform/Workspace.h"

namespace zavro::livetap::linuxdesktop {

class PipeWireGraph;
class X11Input;
class LogindSleep;
class LinuxApps;

class LinuxWorkspace final : public Workspace {
 public:
  // `graph` is connected on first use through `connectGraph`.
  LinuxWorkspace(std::function<PipeWireGraph&()> connectGraph, LinuxApps& apps, X11Input& x11,
                 LogindSleep& logind)
      : connectGraph_(std::move(connectGraph)), apps_(apps), x11_(x11), logind_(logind) {}

  std::vector<RunningApplication> runningApplications() override;
  void observeDidActivateApplication(std::function<void()> handler) override;
  void observeWillSleep(std::function<void()> handler) override;

 private:
  std::function<PipeWireGraph&()> connectGraph_;
  LinuxApps& apps_;
  X11Input& x11_;
  LogindSleep& logind_;
};

}  // namespace zavro::livetap::linuxdesktop
