#pragma once
// The system as zavro-live-tap sees it, in the shape of the Mac's services: audio objects, taps and
// devices (`AudioSystem`), the running apps and the desktop's notifications (`Workspace`), process
// facts (`Processes`), system-wide input (`EventTaps`), and the main loop everything is delivered
// on. The sessions reach the system only through this layer.
//
// Implementations, each a room of its own below this folder, which knows none of them: a
// simulated Mac that answers from a described world (simulated/), this machine as a Linux desktop
// (linux/), one day macOS (mac/). The program chooses one. The standard streams are the
// program's (zavro_live_tap/Streams.h), never the platform's.
//
// Threads: made once by the program before a command runs; each service states its own rules.

#include <cstdint>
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

  // The sentences of the refusals that name the system, for people. A Mac's by default; a
  // platform that is no Mac says what is missing there instead. The codes and exit codes of the
  // refusals stay the same everywhere.
  // "macos_too_old": apps cannot be tapped here (`version` is the "macos" text).
  virtual std::string tapsUnavailableMessage(const std::string& version) const {
    return "Live needs macOS 14.2 or later (this Mac has " + version + ").";
  }
  // "process_not_found": the app has no audio process.
  virtual std::string noAudioMessage(std::int32_t pid) const {
    return "That app isn’t playing through Core Audio (pid " + std::to_string(pid) +
           "). Start playback in it and try again.";
  }
  // "tap_failed" at the start of a capture.
  virtual std::string tapRefusedMessage() const {
    return "macOS didn’t allow ZAVRO to capture that app’s audio. Turn on ZAVRO in System "
           "Settings → Privacy & Security → Screen & System Audio Recording (System Audio "
           "Recording Only), then quit and reopen ZAVRO.";
  }
  // "device_changed" while capturing: the audio server went away (the capture goes on once it is
  // back).
  virtual std::string audioServerStoppedMessage() const {
    return "The Mac’s audio service stopped, so ZAVRO hears nothing from the app for now. Capture "
           "resumes by itself when the audio service is back.";
  }
  // "input_monitoring": push-to-talk may not listen to input.
  virtual std::string listenRefusedMessage() {
    return "Allow ZAVRO in System Settings › Privacy & Security › Input Monitoring to use a "
           "push-to-talk key while another app is in front.";
  }
  // "tap_failed" of push-to-talk: the system refused the event tap.
  virtual std::string eventTapRefusedMessage() const {
    return "macOS refused the push-to-talk key watch. Check Input Monitoring for ZAVRO in System "
           "Settings, then try again.";
  }
  // "tap_failed" of push-to-talk while it runs: the system took the event tap away for good.
  virtual std::string eventTapLostMessage() const {
    return "macOS stopped the push-to-talk key watch. Start push-to-talk again to use the key.";
  }

  virtual AudioSystem& audio() = 0;
  virtual Workspace& workspace() = 0;
  virtual Processes& processes() = 0;
  virtual EventTaps& eventTaps() = 0;
  virtual MainLoop& mainLoop() = 0;
};

}  // namespace zavro::livetap
