#pragma once
// Doorbell: how the capture's IO block tells the writer that a chunk is waiting, without ever
// waiting itself.
//
// One word holds the bell's state: idle, rung, or the consumer asleep. The producer's `ring` marks
// it rung and wakes the consumer through the system's wait primitive (WaitPrimitive.h: a futex on
// Linux, a Mach semaphore on macOS) only when it finds the consumer asleep; it never waits, locks
// or allocates. The consumer's `waitUntil` returns at once when the bell was rung since its last
// return, else announces that it sleeps and sleeps in the kernel until a ring or the deadline.
// Rings while nobody listens are kept as one: many chunks, one wake-up.
//
// Threads: one producer (`ring`, real time), one consumer (`waitUntil`).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "live-tap/LiveTapCore/WaitPrimitive.h"

namespace zavro::livetap {

class Doorbell {
 public:
  using Clock = std::chrono::steady_clock;

  // `primitive`: the system's (never null).
  explicit Doorbell(std::unique_ptr<WaitPrimitive> primitive) : primitive_(std::move(primitive)) {}
  Doorbell(const Doorbell&) = delete;
  Doorbell& operator=(const Doorbell&) = delete;

  // Producer, real time.
  void ring() noexcept;

  // Consumer. True when the bell was rung since the last return; false when `deadline` passed
  // first.
  bool waitUntil(Clock::time_point deadline);

  // Rings that found the consumer asleep and woke it (the system calls the producer made).
  std::uint64_t wakes() const { return wakes_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::uint32_t kIdle = 0;
  static constexpr std::uint32_t kRung = 1;
  static constexpr std::uint32_t kAsleep = 2;

  const std::unique_ptr<WaitPrimitive> primitive_;
  std::atomic<std::uint32_t> state_{kIdle};
  std::atomic<std::uint64_t> wakes_{0};  // written by the producer only
};

}  // namespace zavro::livetap
