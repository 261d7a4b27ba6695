#include "live-tap/platform/MainLoop.h"

#include <thread>

namespace zavro::livetap {

void MainLoop::post(std::function<void()> task) {
  {
    std::lock_guard guard(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void MainLoop::addRepeatingTimer(Duration interval, std::function<void()> tick) {
  timers_.push_back({interval, clock_.now() + interval, std::move(tick)});
}

void MainLoop::sleepFor(Duration worldDuration) const {
  std::this_thread::sleep_for(clock_.realDuration(worldDuration));
}

void MainLoop::quit() {
  {
    std::lock_guard guard(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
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
    if (due != nullptr) {
      wake_.wait_until(lock, clock_.realTimeAt(due->next));
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace zavro::livetap
