#include "live-tap/LiveTapCore/Doorbell.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

namespace zavro::livetap {
namespace {

#if defined(__linux__)
// Sleeps while `*word` holds `expected`, until woken or until `deadline` on the monotonic clock
// (steady_clock's, on Linux). Any return may be early: the caller looks at the word again.
void sleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                Doorbell::Clock::time_point deadline) {
  const auto since = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec at{};
  at.tv_sec = static_cast<time_t>(seconds.count());
  at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  // An absolute deadline: FUTEX_WAIT_BITSET measures it on CLOCK_MONOTONIC.
  (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word),
                  FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, &at, nullptr,
                  FUTEX_BITSET_MATCH_ANY);
}

void wakeOne(std::atomic<std::uint32_t>& word) {
  (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG,
                  1, nullptr, nullptr, 0);
}
#endif

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel waits on the bell's word itself");

}  // namespace

void Doorbell::ring() noexcept {
  // Release: whatever the producer wrote before ringing is visible to the consumer that sees it.
  if (state_.exchange(kRung, std::memory_order_acq_rel) != kAsleep) return;
  wakes_.store(wakes_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
#if defined(__linux__)
  wakeOne(state_);
#else
  wake_.release();
#endif
}

bool Doorbell::waitUntil(Clock::time_point deadline) {
  while (true) {
    std::uint32_t seen = kIdle;
    // Idle becomes asleep; rung is taken, by an exchange, so that a ring coming in between is
    // read too (and what its producer wrote before it is seen).
    if (!state_.compare_exchange_strong(seen, kAsleep, std::memory_order_acq_rel)) {
      (void)state_.exchange(kIdle, std::memory_order_acq_rel);
      return true;
    }
    if (Clock::now() < deadline) {
#if defined(__linux__)
      sleepWhile(state_, kAsleep, deadline);
#else
      (void)wake_.try_acquire_until(deadline);
#endif
    }
    if (state_.exchange(kIdle, std::memory_order_acq_rel) == kRung) return true;
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace zavro::livetap
