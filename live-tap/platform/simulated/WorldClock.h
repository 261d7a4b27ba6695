#pragma once
// The clocks of simulated worlds (Clock.h). A world's time runs at its description's speed
// (`ScaledClock`: "speed" world seconds per real second, so that the sessions' waits, half-second
// tries, one- and two-second timers and quarter-second polls, pass in a fraction of the time while
// everything keeps its proportions, the audio included), or it stands still until a test moves it
// (`SteppedClock`).
//
// A stepped clock moves from one waiter's deadline to the next, and after each step waits until
// the world has settled: every thread that works to the clock waits again with nothing to do
// before its next deadline, or rests. So nothing in the world, nor the main loop of a session on
// it, runs ahead of the test or falls behind it, however slow the machine. Threads due at the same
// moment wake in two ranks: the world's own threads first (its timeline and IO threads, whose
// waiters come from `makeWorldWaiter`), then everyone else once those settled, so that a timer
// due at the moment of a world event sees the event.
//
// Threads: `now` from any thread; one thread advances a stepped clock at a time. Lock order: a
// waiter's own mutex before the stepped clock's, never the other way round.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "live-tap/platform/Clock.h"

namespace zavro::livetap {

class WorldClock : public Clock {
 public:
  // A waiter for one of the world's own threads (see above).
  virtual std::unique_ptr<ClockWaiter> makeWorldWaiter(bool working) { return makeWaiter(working); }
  // How long ago, in real time, the real moment of world time `time` passed; 0 when it has not
  // come yet, or when the clock does not run by itself.
  virtual Duration lateBy(Duration time) const = 0;
};

class ScaledClock final : public WorldClock {
 public:
  // `speed` world seconds per real second; anything not above 0 is 1.
  explicit ScaledClock(double speed = 1.0);

  double speed() const { return speed_; }
  Duration now() const override;
  std::unique_ptr<ClockWaiter> makeWaiter(bool working) override;
  Duration lateBy(Duration time) const override;

 private:
  std::chrono::steady_clock::time_point realTimeAt(Duration time) const;

  const double speed_;
  const std::chrono::steady_clock::time_point start_;
};

class SteppedClock final : public WorldClock {
 public:
  SteppedClock() = default;
  ~SteppedClock() override;
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  Duration now() const override { return Duration(now_.load(std::memory_order_acquire)); }
  std::unique_ptr<ClockWaiter> makeWaiter(bool working) override;
  std::unique_ptr<ClockWaiter> makeWorldWaiter(bool working) override;
  Duration lateBy(Duration) const override { return {}; }

  // Moves the time to `time` through every deadline on the way, the world settling at each; false
  // when it did not settle within `realLimit` of real time (something that works to the clock is
  // stuck or busy elsewhere). A time not ahead of `now` only settles.
  [[nodiscard]] bool advanceTo(Duration time,
                               std::chrono::milliseconds realLimit = std::chrono::seconds(30));
  [[nodiscard]] bool advanceBy(Duration by,
                               std::chrono::milliseconds realLimit = std::chrono::seconds(30)) {
    return advanceTo(now() + by, realLimit);
  }
  // The main thread works to the clock no more (its session ended, or no main loop runs): the
  // waiters that are not the world's own rest, where they were left working. A main loop's
  // waiter is working from the loop's creation until its thread waits, and again from every wake
  // (MainLoop.h), also after `run` returned.
  void release();

 private:
  class Waiter;
  struct Entry;

  std::unique_ptr<ClockWaiter> make(int rank, bool working);
  bool settled() const;  // under `mutex_`

  std::mutex mutex_;
  std::condition_variable changed_;  // an entry settled, or went: for `advanceTo`
  std::condition_variable wake_;     // an entry was woken: for the waiters
  std::vector<Entry*> entries_;      // under `mutex_`
  std::atomic<Duration::rep> now_{0};  // written under `mutex_`
};

}  // namespace zavro::livetap
