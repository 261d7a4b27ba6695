#pragma once
// The main run loop of zavro-live-tap: one thread (the one that calls `run`) runs, one at a time,
// the tasks other threads post, the timers, and everything the platform delivers "on the main
// queue" (property listeners, workspace notifications, event-tap callbacks). Timers count on the
// world clock.
//
// Threads: `post` from any thread; `addRepeatingTimer`, `sleepFor` and `run` on the main thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "live-tap/platform/WorldClock.h"

namespace zavro::livetap {

class MainLoop {
 public:
  using Duration = WorldClock::Duration;

  explicit MainLoop(const WorldClock& clock) : clock_(clock) {}
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  const WorldClock& clock() const { return clock_; }

  // Runs `task` on the main thread after the tasks posted before it.
  void post(std::function<void()> task);

  // Runs `tick` every `interval` of world time, the first time one interval from now.
  void addRepeatingTimer(Duration interval, std::function<void()> tick);

  // Blocks the main thread for `worldDuration` without running anything (the sessions' waits
  // before the loop runs).
  void sleepFor(Duration worldDuration) const;

  // Runs tasks and timers until `quit` is called (the program ends the process from a task
  // instead; `quit` serves tests).
  void run();
  void quit();

 private:
  struct Timer {
    Duration interval;
    Duration next;  // world time of the next firing
    std::function<void()> tick;
  };

  const WorldClock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<Timer> timers_;  // main thread only
  bool quit_ = false;
};

}  // namespace zavro::livetap
