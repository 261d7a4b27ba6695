#pragma once
// PushToTalkTap: the `ptt` watcher. A listen-only, system-wide event tap feeds the matcher, and
// every "down" and "up" of the binding (and, in capture mode, every press) is reported as an event
// line on standard output. The desktop app binds, unbinds and stops it through control lines on
// standard input.
//
// Threads:
//   - main thread (the main loop): the tap's callback, the workspace notifications, the
//     quarter-second poll and the control lines; `matcher_` and `capturing_` live here.
//   - input thread: reads standard input and hands each line to the main loop.
//   - `out_`: writes the lines to standard output one at a time, in the order they were sent, so
//     the tap's callback never waits for a write.

#include <memory>
#include <string>
#include <string_view>

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/LiveTapCore/PttMatcher.h"
#include "live-tap/platform/Platform.h"
#include "live-tap/platform/SerialQueue.h"

namespace zavro::livetap {

class PushToTalkTap {
 public:
  explicit PushToTalkTap(Platform& platform);
  PushToTalkTap(const PushToTalkTap&) = delete;
  PushToTalkTap& operator=(const PushToTalkTap&) = delete;

  // Runs the watcher to its end; ends the process with its exit code.
  [[noreturn]] void run();

 private:
  void handle(const InputEvent& event);
  void control(std::string_view line);
  void poll();
  void send(std::string_view event, const EventFields& fields = {});
  void report(PttOut out, std::string_view reason);
  void startInput();

  Platform& platform_;
  PttMatcher matcher_;
  bool capturing_ = false;
  std::unique_ptr<EventTap> tap_;
  SerialQueue out_{"zavro.live.ptt.out"};
};

// Writes a line to standard output; a failed write ends the process with 0 (whoever read the
// watcher is gone).
void writeLine(std::string_view text);

}  // namespace zavro::livetap
