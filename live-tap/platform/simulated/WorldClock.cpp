#include "live-tap/platform/simulated/WorldClock.h"

#include <algorithm>
#include <optional>

namespace zavro::livetap {
namespace {

class ScaledWaiter final : public ClockWaiter {
 public:
  explicit ScaledWaiter(const ScaledClock& clock) : clock_(clock) {}

  void wait(std::unique_lock<std::mutex>& lock, std::optional<Duration> until) override {
    if (until) {
      const Duration ahead = *until - clock_.now();
      wake_.wait_for(lock, Duration(static_cast<Duration::rep>(
                               static_cast<double>(ahead.count()) / clock_.speed())));
    } else {
      wake_.wait(lock);
    }
  }
  void notify() override { wake_.notify_all(); }
  void rest() override {}

 private:
  const ScaledClock& clock_;
  std::condition_variable wake_;
};

}  // namespace

ScaledClock::ScaledClock(double speed)
    : speed_(speed > 0 ? speed : 1.0), start_(std::chrono::steady_clock::now()) {}

Clock::Duration ScaledClock::now() const {
  const Duration real = std::chrono::steady_clock::now() - start_;
  return Duration(static_cast<Duration::rep>(static_cast<double>(real.count()) * speed_));
}

std::chrono::steady_clock::time_point ScaledClock::realTimeAt(Duration time) const {
  return start_ +
         Duration(static_cast<Duration::rep>(static_cast<double>(time.count()) / speed_));
}

std::unique_ptr<ClockWaiter> ScaledClock::makeWaiter(bool) {
  return std::make_unique<ScaledWaiter>(*this);
}

Clock::Duration ScaledClock::lateBy(Duration time) const {
  return std::max(Duration::zero(), Duration(std::chrono::steady_clock::now() - realTimeAt(time)));
}

// One waiter's state, under the clock's mutex.
struct SteppedClock::Entry {
  enum class State { resting, working, waiting };
  int rank = 0;  // 0: the world's own threads, woken first
  State state = State::resting;
  std::optional<Duration> until;
};

class SteppedClock::Waiter final : public ClockWaiter {
 public:
  Waiter(SteppedClock& clock, int rank, bool working) : clock_(clock) {
    entry_.rank = rank;
    entry_.state = working ? Entry::State::working : Entry::State::resting;
    std::lock_guard guard(clock_.mutex_);
    clock_.entries_.push_back(&entry_);
  }
  ~Waiter() override {
    std::lock_guard guard(clock_.mutex_);
    std::erase(clock_.entries_, &entry_);
    clock_.changed_.notify_all();
  }

  void wait(std::unique_lock<std::mutex>& lock, std::optional<Duration> until) override {
    std::unique_lock guard(clock_.mutex_);
    if (until && *until <= clock_.now()) {
      entry_.state = Entry::State::working;
      return;
    }
    entry_.state = Entry::State::waiting;
    entry_.until = until;
    clock_.changed_.notify_all();
    // The waiter's own lock is free while it waits; anyone who changes what it checks must then
    // notify, which takes the clock's mutex, held here until the wait begins.
    lock.unlock();
    clock_.wake_.wait(guard, [this] { return entry_.state != Entry::State::waiting; });
    guard.unlock();
    lock.lock();
  }

  void notify() override {
    {
      std::lock_guard guard(clock_.mutex_);
      entry_.state = Entry::State::working;
    }
    clock_.wake_.notify_all();
  }

  void rest() override {
    std::lock_guard guard(clock_.mutex_);
    entry_.state = Entry::State::resting;
    clock_.changed_.notify_all();
  }

 private:
  SteppedClock& clock_;
  Entry entry_;
};

SteppedClock::~SteppedClock() = default;

std::unique_ptr<ClockWaiter> SteppedClock::make(int rank, bool working) {
  return std::make_unique<Waiter>(*this, rank, working);
}

std::unique_ptr<ClockWaiter> SteppedClock::makeWaiter(bool working) { return make(1, working); }
std::unique_ptr<ClockWaiter> SteppedClock::makeWorldWaiter(bool working) { return make(0, working); }

void SteppedClock::release() {
  std::lock_guard guard(mutex_);
  for (Entry* e : entries_) {
    if (e->rank == 1 && e->state == Entry::State::working) e->state = Entry::State::resting;
  }
  changed_.notify_all();
}

bool SteppedClock::settled() const {
  return std::all_of(entries_.begin(), entries_.end(), [](const Entry* e) {
    return e->state == Entry::State::resting || e->state == Entry::State::waiting;
  });
}

bool SteppedClock::advanceTo(Duration time, std::chrono::milliseconds realLimit) {
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  std::unique_lock guard(mutex_);
  const auto settle = [&] { return changed_.wait_until(guard, deadline, [this] { return settled(); }); };
  while (true) {
    if (!settle()) return false;
    if (now() >= time) return true;
    // Every waiting deadline lies ahead of now: the next step goes to the first of them.
    Duration next = time;
    for (const Entry* e : entries_) {
      if (e->state == Entry::State::waiting && e->until) next = std::min(next, *e->until);
    }
    now_.store(next.count(), std::memory_order_release);
    for (const int rank : {0, 1}) {
      bool woke = false;
      for (Entry* e : entries_) {
        if (e->rank == rank && e->state == Entry::State::waiting && e->until && *e->until <= next) {
          e->state = Entry::State::working;
          woke = true;
        }
      }
      if (!woke) continue;
      wake_.notify_all();
      if (rank == 0 && !settle()) return false;
    }
  }
}

}  // namespace zavro::livetap
