#include "live-tap/LiveTapCore/Doorbell.h"

namespace zavro::livetap {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a kernel may wait on the bell's word itself");

void Doorbell::ring() noexcept {
  // Release: whatever the producer wrote before ringing is visible to the consumer that sees it.
  if (state_.exchange(kRung, std::memory_order_acq_rel) != kAsleep) return;
  wakes_.store(wakes_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  primitive_->wake(state_);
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
    if (Clock::now() < deadline) primitive_->sleepUntil(state_, kAsleep, deadline);
    if (state_.exchange(kIdle, std::memory_order_acq_rel) == kRung) return true;
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace zavro::livetap
