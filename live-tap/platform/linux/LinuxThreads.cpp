// Linux's thread primitives: a futex on the doorbell's word, and pthread names.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "live-tap/platform/SystemThreads.h"

namespace zavro::livetap {
namespace {

// The kernel sleeps on the word itself: a wake before the sleep finds the word changed, so no
// count is needed and no wake-up is ever lost.
class FutexWait final : public WaitPrimitive {
 public:
  void sleepUntil(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                  Clock::time_point deadline) override {
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // An absolute deadline: FUTEX_WAIT_BITSET measures it on CLOCK_MONOTONIC, steady_clock's on
    // Linux.
    (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word),
                    FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, &at, nullptr,
                    FUTEX_BITSET_MATCH_ANY);
  }

  void wake(std::atomic<std::uint32_t>& word) noexcept override {
    (void)::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG,
                    1, nullptr, nullptr, 0);
  }
};

}  // namespace

std::unique_ptr<WaitPrimitive> systemWaitPrimitive() { return std::make_unique<FutexWait>(); }

void nameThisThread(const char* name) { (void)::pthread_setname_np(::pthread_self(), name); }

}  // namespace zavro::livetap
