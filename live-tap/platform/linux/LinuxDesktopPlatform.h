#pragma once
// A Linux desktop as the platform: audio from PipeWire (PipeWireAudio.h), apps from the audio
// graph and /proc (LinuxWorkspace.h), processes from /proc, input and focus from the X server
// (X11Input.h), sleep from logind (Logind.h), on a real-time main loop.
//
// This is not macOS ("macos" 0.0.0). It can tap apps when the PipeWire server answers; it may
// listen to input when an X server with XInput 2.2 answers and the session is not Wayland. Each
// service is reached on first use and only once, with a time limit, so a command that needs none
// of them never waits for them, and a missing one turns into its refusal, never a hang. The
// refusals' sentences say what is missing here.
//
// Threads: as Platform.h.

#include <memory>
#include <mutex>

#include "live-tap/platform/Platform.h"

namespace zavro::livetap::linuxdesktop {

class PipeWireGraph;
class PipeWireAudio;
class X11Input;
class LogindSleep;
class LinuxWorkspace;
class LinuxApps;

class LinuxDesktopPlatform final : public Platform {
 public:
  LinuxDesktopPlatform();
  ~LinuxDesktopPlatform() override;

  OsVersion osVersion() const override { return {}; }
  bool canTapApps() const override;

  AudioSystem& audio() override;
  Workspace& workspace() override;
  Processes& processes() override;
  EventTaps& eventTaps() override;
  MainLoop& mainLoop() override { return mainLoop_; }

  std::string tapsUnavailableMessage(const std::string& version) const override;
  std::string noAudioMessage(std::int32_t pid) const override;
  std::string tapRefusedMessage() const override;
  std::string listenRefusedMessage() override;
  std::string eventTapRefusedMessage() const override;
  std::string audioServerStoppedMessage() const override;
  std::string eventTapLostMessage() const override;

 private:
  PipeWireGraph& graph() const;  // connected on first use

  RealClock clock_;
  MainLoop mainLoop_;
  mutable std::once_flag graphConnected_;
  std::unique_ptr<PipeWireGraph> graph_;
  std::unique_ptr<PipeWireAudio> audio_;
  std::unique_ptr<X11Input> x11_;
  std::unique_ptr<LinuxApps> apps_;
  std::unique_ptr<LogindSleep> logind_;
  std::unique_ptr<LinuxWorkspace> workspace_;
  std::unique_ptr<Processes> processes_;
};

}  // namespace zavro::livetap::linuxdesktop
