#pragma once
// The time the main loop counts and waits on, as a duration since the clock was made. This
// machine's is its monotonic clock (`RealClock`). A simulated world has clocks of its own
// (platform/simulated/WorldClock.h): one that runs faster than real time, and one that stands
// still until a test moves it.
//
// Every wait on a clock goes through a `ClockWaiter` the clock made, so that a clock a test moves
// knows who waits for what: it moves on only once every thread that works to it waits again with
// nothing to do, and it wakes each one whose time has come. A waiter's thread is either at rest
// (it has not started, or left), working (from its wake until its next wait), or waiting.
//
// Threads: `now` from any thread. One thread at a time waits through a waiter, holding the mutex
// of its `lock`; `notify` comes from any thread, after it changed (under that mutex) what the
// waiting thread checks.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace zavro::livetap {

class ClockWaiter {
 public:
  using Duration = std::chrono::nanoseconds;

  virtual ~ClockWaiter() = default;

  // Blocks the calling thread, which holds `lock`, until the clock reaches `until` (none: no
  // limit), until `notify`, or spuriously: the caller checks again. Its thread is working again
  // when it returns.
  virtual void wait(std::unique_lock<std::mutex>& lock, std::optional<Duration> until) = 0;
  // Wakes the waiting thread: it has something to do. Its thread is working from now on.
  virtual void notify() = 0;
  // Its thread stops working to the clock (it is done, or leaves for a while), until `notify`.
  virtual void rest() = 0;
};

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;

  virtual ~Clock() = default;

  virtual Duration now() const = 0;
  // A waiter for one thread's waits, at rest until its first `notify`, or `working` at once (for
  // a thread about to start). It must not outlive the clock.
  virtual std::unique_ptr<ClockWaiter> makeWaiter(bool working) = 0;
};

// This machine's monotonic clock, from the moment it was made.
class RealClock final : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}

  Duration now() const override { return std::chrono::steady_clock::now() - start_; }
  std::unique_ptr<ClockWaiter> makeWaiter(bool working) override;

 private:
  const std::chrono::steady_clock::time_point start_;
};

}  // namespace zavro::livetap
