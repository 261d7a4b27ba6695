#pragma once
// WaitPrimitive: how a thread sleeps in the kernel until another wakes it, as the system offers it
// (the tool's platform gives one: live-tap/platform/SystemThreads.h). The doorbell (Doorbell.h)
// decides when to sleep and when a wake-up is needed; this only sleeps and wakes, so that the
// doorbell's logic is the same on every system.
//
// A primitive may wait on the doorbell's word itself (a futex) or keep a count of its own (a
// semaphore): `sleepUntil` must return at once when the word no longer holds `expected` or when a
// `wake` came since its previous return, and may return early for any reason; the doorbell looks
// at its word again after every return.
//
// Threads: one sleeper (`sleepUntil`), one waker (`wake`, real time).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zavro::livetap {

class WaitPrimitive {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~WaitPrimitive() = default;

  // Sleeper. Sleeps while `word` holds `expected`, until `wake` or `deadline`.
  virtual void sleepUntil(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                          Clock::time_point deadline) = 0;

  // Waker, real time: ends the sleeper's sleep, or its next one if it is not asleep yet. One system
  // call; never waits, locks or allocates.
  virtual void wake(std::atomic<std::uint32_t>& word) noexcept = 0;
};

}  // namespace zavro::livetap
