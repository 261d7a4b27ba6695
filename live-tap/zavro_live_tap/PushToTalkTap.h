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
//   The watcher ends on the main loop ("stop", the end of standard input, the tap gone for good)
//   or on `out_` (a failed write): `exitCode_` is set once, under `endMutex_`, and the main loop
//   stops.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "live-tap/LiveTapCore/EventLine.h"
#include "live-tap/LiveTapCore/PttMatcher.h"
#include "live-tap/platform/Platform.h"
#include "live-tap/platform/SerialQueue.h"
#include "live-tap/zavro_live_tap/Streams.h"

namespace zavro::livetap {

class PushToTalkTap {
 public:
  PushToTalkTap(Platform& platform, const Streams& streams);
  // Joins the input thread: the watcher has ended and its standard input too. (The program never
  // destroys a watcher: it ends the process instead.)
  ~PushToTalkTap();
  PushToTalkTap(const PushToTalkTap&) = delete;
  PushToTalkTap& operator=(const PushToTalkTap&) = delete;

  // Runs the watcher to its end and returns its exit code: 0 stopped (or the end of standard
  // input, or standard output refused a write: whoever read the watcher is gone), 3 it could not
  // start, or its tap went away for good (after an "error" "tap_failed").
  int run();

 private:
  friend struct PushToTalkTestAccess;

  void handle(const InputEvent& event);
  void control(std::string_view line);
  void poll();
  void send(std::string_view event, const EventFields& fields = {});
  void report(PttOut out, std::string_view reason);
  void startInput();
  // Writes one line to standard output; a failed write ends the watcher with 0.
  void writeLine(std::string_view text);
  // Ends the watcher with `code`; the first end counts. Any thread.
  void end(int code);

  Platform& platform_;
  const Streams streams_;
  PttMatcher matcher_;
  bool capturing_ = false;
  std::unique_ptr<EventTap> tap_;
  std::mutex endMutex_;
  bool ended_ = false;
  int exitCode_ = 0;
  std::thread input_;
  SerialQueue out_{"zavro.live.ptt.out"};
};

}  // namespace zavro::livetap
