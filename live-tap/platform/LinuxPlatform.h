#pragma once
// The Linux machine the program runs on, as it is. It is not macOS: there is no macOS version
// (0.0.0) and no process taps (LinuxAudio.h); no app is running in the Mac's sense and no
// notification comes; there is no Input Monitoring permission to grant, no event tap and no key
// or button reads as held. Process facts are this machine's (LinuxProcesses.h). Its main loop runs
// on real time.

#include "live-tap/platform/LinuxAudio.h"
#include "live-tap/platform/LinuxProcesses.h"
#include "live-tap/platform/Platform.h"

namespace zavro::livetap {

class LinuxWorkspace final : public Workspace {
 public:
  std::vector<RunningApplication> runningApplications() override { return {}; }
  void observeDidActivateApplication(std::function<void()>) override {}
  void observeWillSleep(std::function<void()>) override {}
};

class LinuxEventTaps final : public EventTaps {
 public:
  bool preflightListenEventAccess() override { return false; }
  bool requestListenEventAccess() override { return false; }
  std::unique_ptr<EventTap> createListenOnlyTap(std::uint64_t, EventTapCallback) override {
    return nullptr;
  }
  bool keyState(std::uint16_t) override { return false; }
  bool buttonState(std::uint32_t) override { return false; }
};

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform() : mainLoop_(clock_) {}

  OsVersion osVersion() const override { return {}; }
  bool canTapApps() const override { return false; }
  AudioSystem& audio() override { return audio_; }
  Workspace& workspace() override { return workspace_; }
  Processes& processes() override { return processes_; }
  EventTaps& eventTaps() override { return eventTaps_; }
  MainLoop& mainLoop() override { return mainLoop_; }

 private:
  WorldClock clock_;  // real time
  MainLoop mainLoop_;
  LinuxAudio audio_;
  LinuxWorkspace workspace_;
  LinuxProcesses processes_;
  LinuxEventTaps eventTaps_;
};

}  // namespace zavro::livetap
