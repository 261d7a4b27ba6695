// macOS's thread primitives: a Mach semaphore (libSystem), and the name of the calling thread.
//
// The system offers no wait on a word before macOS 14.4 (os_sync_wait_on_address), and the
// standard library's semaphore sleeps and retries there; a Mach semaphore blocks in the kernel
// until signalled. It counts: a signal that comes before the wait ends the wait at once, so no
// wake-up is lost, and a stale one makes at most one wait return early (the doorbell looks at
// its word again).
#include <mach/mach.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "live-tap/platform/SystemThreads.h"

namespace zavro::livetap {
namespace {

class MachSemaphoreWait final : public WaitPrimitive {
 public:
  MachSemaphoreWait() {
    if (::semaphore_create(::mach_task_self(), &semaphore_, SYNC_POLICY_FIFO, 0) != KERN_SUCCESS) {
      semaphore_ = SEMAPHORE_NULL;
    }
  }
  ~MachSemaphoreWait() override {
    if (semaphore_ != SEMAPHORE_NULL) (void)::semaphore_destroy(::mach_task_self(), semaphore_);
  }
  MachSemaphoreWait(const MachSemaphoreWait&) = delete;
  MachSemaphoreWait& operator=(const MachSemaphoreWait&) = delete;

  void sleepUntil(std::atomic<std::uint32_t>&, std::uint32_t, Clock::time_point deadline) override {
    // Without a semaphore (the kernel refused one) the writer looks every 10 ms instead.
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    if (semaphore_ == SEMAPHORE_NULL) {
      const auto step = std::min<Clock::duration>(left, std::chrono::milliseconds(10));
      timespec pause{0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(step).count())};
      (void)::nanosleep(&pause, nullptr);
      return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    mach_timespec_t wait{static_cast<unsigned int>(seconds.count()), static_cast<clock_res_t>(nanoseconds.count())};
    // KERN_OPERATION_TIMED_OUT, KERN_ABORTED (interrupted): the doorbell looks again either way.
    (void)::semaphore_timedwait(semaphore_, wait);
  }

  void wake(std::atomic<std::uint32_t>&) noexcept override {
    if (semaphore_ != SEMAPHORE_NULL) (void)::semaphore_signal(semaphore_);
  }

 private:
  semaphore_t semaphore_ = SEMAPHORE_NULL;
};

}  // namespace

std::unique_ptr<WaitPrimitive> systemWaitPrimitive() { return std::make_unique<MachSemaphoreWait>(); }

// macOS names only the calling thread.
void nameThisThread(const char* name) { (void)::pthread_setname_np(name); }

}  // namespace zavro::livetap
