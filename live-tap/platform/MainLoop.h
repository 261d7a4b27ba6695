#pragma once
// The main run loop of zavro-live-tap: one thread (the one that calls `run`) runs, one at a time,
// the tasks other threads post, the timers, and everything the platform delivers "on the main
// queue" (property listeners, workspace notifications, event-tap callbacks). Timers count on the
// platform's clock, and the loop waits through it (Clock.h).
//
// Threads: `post`, `quit` from any thread; `addRepeatingTimer`, `sleepFor` and `run` on the main
// thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "live-tap/platform/Clock.h"

namespace zavro::livetap {

class MainLoop {
 public:
  using Duration = Clock::Duration;

  explicit MainLoop(Clock& clock);
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  const Clock& clock() const { return clock_; }

  // Runs `task` on the main thread after the tasks posted before it.
  void post(std::function<void()> task);

  // Runs `tick` every `interval` of the clock's time, the first time one interval from now.
  void addRepeatingTimer(Duration interval, std::function<void()> tick);

  // Blocks the main thread for `duration` of the clock's time without running anything (the
  // sessions' waits before the loop runs).
  void sleepFor(Duration duration);

  // Runs tasks and timers until `quit` is called (a session quits when it ends; the program then
  // ends the process).
  void run();
  void quit();

 private:
  struct Timer {
    Duration interval;
    Duration next;  // clock time of the next firing
    std::function<void()> tick;
  };

  Clock& clock_;
  std::mutex mutex_;
  std::unique_ptr<ClockWaiter> waiter_;  // waits under `mutex_`
  std::deque<std::function<void()>> tasks_;
  std::vector<Timer> timers_;  // main thread only
  bool quit_ = false;
};

}  // namespace zavro::livetap
