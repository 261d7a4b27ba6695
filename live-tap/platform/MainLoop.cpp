#include "live-tap/platform/MainLoop.h"

namespace zavro::livetap {

// The main thread works to the clock from the start to its end: it sets up, sleeps or runs the
// loop, and ends the process.
MainLoop::MainLoop(Clock& clock) : clock_(clock), waiter_(clock.makeWaiter(true)) {}

void MainLoop::post(std::function<void()> task) {
  {
    std::lock_guard guard(mutex_);
    tasks_.push_back(std::move(task));
  }
  waiter_->notify();
}

void MainLoop::addRepeatingTimer(Duration interval, std::function<void()> tick) {
  timers_.push_back({interval, clock_.now() + interval, std::move(tick)});
  waiter_->notify();  // the loop has a time to wait for now
}

void MainLoop::sleepFor(Duration duration) {
  std::unique_lock lock(mutex_);
  const Duration until = clock_.now() + duration;
  while (clock_.now() < until) waiter_->wait(lock, until);
}

void MainLoop::quit() {
  {
    std::lock_guard guard(mutex_);
    quit_ = true;
  }
  waiter_->notify();
}

void MainLoop::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    // Timers fire in the order they fall due; one that fell behind (the main thread was busy)
    // fires once and keeps its rhythm rather than firing a burst to catch up.
    Timer* due = nullptr;
    for (Timer& timer : timers_) {
      if (due == nullptr || timer.next < due->next) due = &timer;
    }
    if (due != nullptr && due->next <= clock_.now()) {
      const Duration now = clock_.now();
      while (due->next <= now) due->next += due->interval;
      lock.unlock();
      due->tick();
      lock.lock();
      continue;
    }
    waiter_->wait(lock, due != nullptr ? std::optional(due->next) : std::nullopt);
  }
}

}  // namespace zavro::livetap
