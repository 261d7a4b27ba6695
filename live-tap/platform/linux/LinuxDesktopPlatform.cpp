#include "live-tap/platform/linux/LinuxDesktopPlatform.h"

#include "live-tap/platform/linux/LinuxApps.h"

#include "live-tap/platform/linux/LinuxProcesses.h"
#include "live-tap/platform/linux/LinuxWorkspace.h"
#include "live-tap/platform/linux/Logind.h"
#include "live-tap/platform/linux/PipeWireAudio.h"
#include "live-tap/platform/linux/PipeWireGraph.h"
#include "live-tap/platform/linux/X11Input.h"

namespace zavro::livetap::linuxdesktop {
namespace {

// A server that accepts the connection but never answers is given up on after this.
constexpr int kGraphTimeoutSeconds = 3;

}  // namespace

LinuxDesktopPlatform::LinuxDesktopPlatform()
    : mainLoop_(clock_), graph_(std::make_unique<PipeWireGraph>()) {
  auto post = [this](std::function<void()> task) { mainLoop_.post(std::move(task)); };
  x11_ = std::make_unique<X11Input>(post);
  apps_ = std::make_unique<LinuxApps>(*x11_);
  processes_ = std::make_unique<LinuxProcesses>(*apps_);
  logind_ = std::make_unique<LogindSleep>(post);
  workspace_ = std::make_unique<LinuxWorkspace>([this]() -> PipeWireGraph& { return graph(); },
                                                *apps_, *x11_, *logind_);
}

LinuxDesktopPlatform::~LinuxDesktopPlatform() = default;

PipeWireGraph& LinuxDesktopPlatform::graph() const {
  std::call_once(graphConnected_, [this] { (void)graph_->connect(kGraphTimeoutSeconds); });
  return *graph_;
}

bool LinuxDesktopPlatform::canTapApps() const { return graph().connected(); }

AudioSystem& LinuxDesktopPlatform::audio() {
  if (!audio_) {
    audio_ = std::make_unique<PipeWireAudio>(
        graph(), [this](std::function<void()> task) { mainLoop_.post(std::move(task)); });
  }
  return *audio_;
}

Workspace& LinuxDesktopPlatform::workspace() { return *workspace_; }
Processes& LinuxDesktopPlatform::processes() { return *processes_; }
EventTaps& LinuxDesktopPlatform::eventTaps() { return *x11_; }

std::string LinuxDesktopPlatform::tapsUnavailableMessage(const std::string&) const {
  return "Live can’t capture apps here: ZAVRO couldn’t reach the PipeWire audio server. Start "
         "PipeWire and WirePlumber in your desktop session, then try again.";
}

std::string LinuxDesktopPlatform::noAudioMessage(std::int32_t pid) const {
  return "That app isn’t playing through PipeWire (pid " + std::to_string(pid) +
         "). Start playback in it and try again.";
}

std::string LinuxDesktopPlatform::tapRefusedMessage() const {
  return "PipeWire didn’t let ZAVRO capture that app’s audio. Check that PipeWire and WirePlumber "
         "are running, then try again.";
}

std::string LinuxDesktopPlatform::listenRefusedMessage() {
  switch (x11_->access()) {
    case X11Access::wayland:
      return "Push-to-talk needs an X11 session: Wayland doesn’t let ZAVRO watch a key while "
             "another app is in front. Log in with an X11 session to use a push-to-talk key.";
    case X11Access::noXInput2:
      return "Push-to-talk needs the X server’s XInput 2.2 extension, and this X server doesn’t "
             "offer it.";
    case X11Access::noServer:
    case X11Access::available:
      break;
  }
  return "Push-to-talk needs an X11 session, and ZAVRO couldn’t reach its X server (is DISPLAY "
         "set?).";
}

std::string LinuxDesktopPlatform::eventTapRefusedMessage() const {
  return "The X server refused the push-to-talk key watch. Check the X11 session, then try again.";
}

std::string LinuxDesktopPlatform::audioServerStoppedMessage() const {
  return "The PipeWire audio server stopped, so ZAVRO hears nothing from the app for now. Capture "
         "resumes by itself when PipeWire is back.";
}

std::string LinuxDesktopPlatform::eventTapLostMessage() const {
  return "The X server went away, so ZAVRO stopped watching the push-to-talk key. Start "
         "push-to-talk again once the X11 session is back.";
}

}  // namespace zavro::livetap::linuxdesktop
