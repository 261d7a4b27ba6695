#include "tools/headless-host/validate/ProcessThread.h"

#include <linux/futex.h>
#include <sys/syscall.h>

#include <cstdlib>

#include "common/testing/AllocCounter.h"
#include "common/testing/SyscallTrap.h"
#include "tools/headless-host/validate/RealtimeMonitor.h"

namespace zavro::host {
namespace {

// Sleeps while `word` holds `expected` (returns at once otherwise, or on a spurious wake).
void WaitWhile(std::atomic<uint32_t>& word, uint32_t expected) {
  testing::TrustedSystemCall(SYS_futex, reinterpret_cast<long>(&word), FUTEX_WAIT_PRIVATE, expected, 0);
}

void WakeAll(std::atomic<uint32_t>& word) {
  testing::TrustedSystemCall(SYS_futex, reinterpret_cast<long>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX);
}

}  // namespace

ProcessThread::ProcessThread() {
  testing::InstallSystemCallCounter();
  std::atomic<uint32_t> ready{0};  // 1: not confined, 2: confined
  thread_ = std::thread([this, &ready] {
    // The thread's malloc arena comes with its first allocation: make it now, while the system still
    // answers, so that later small allocations need no system call.
    void* volatile warm = std::malloc(64);
    std::free(warm);
    const bool confined = testing::TrapSystemCallsOfThisThread();
    ready.store(confined ? 2 : 1, std::memory_order_release);
    WakeAll(ready);
    Loop();
  });
  while (ready.load(std::memory_order_acquire) == 0) WaitWhile(ready, 0);
  confined_ = ready.load() == 2;
}

ProcessThread::~ProcessThread() {
  Wait();
  quit_.store(true, std::memory_order_release);
  posted_.fetch_add(1, std::memory_order_release);
  WakeAll(posted_);
  thread_.join();
}

void ProcessThread::Loop() {
  uint32_t seen = 0;
  for (;;) {
    uint32_t now = posted_.load(std::memory_order_acquire);
    while (now == seen) {
      WaitWhile(posted_, seen);
      now = posted_.load(std::memory_order_acquire);
    }
    seen = now;
    if (quit_.load(std::memory_order_acquire)) return;
    (*job_)();
    finished_.fetch_add(1, std::memory_order_release);
    WakeAll(finished_);
  }
}

void ProcessThread::Run(const std::function<void()>& job) {
  Start(job);
  Wait();
}

void ProcessThread::Start(const std::function<void()>& job) {
  Wait();
  job_ = &job;
  posted_.fetch_add(1, std::memory_order_release);
  WakeAll(posted_);
}

void ProcessThread::Wait() {
  for (;;) {
    const uint32_t done = finished_.load(std::memory_order_acquire);
    if (done == posted_.load(std::memory_order_acquire)) return;
    WaitWhile(finished_, done);
  }
}

vst3::tresult ProcessThread::Process(vst3::IAudioProcessor& processor, vst3::ProcessData& data, bool* threw) noexcept {
  vst3::tresult result = vst3::kInternalError;
  EnterProcess();
  testing::SetCountingSystemCalls(true);
  testing::StartCountingAllocations();
  try {
    result = processor.process(data);
  } catch (...) {
    if (threw != nullptr) *threw = true;
  }
  const uint64_t allocations = testing::StopCountingAllocations();
  testing::SetCountingSystemCalls(false);
  NoteRealtimeCall(RealtimeFault::Allocation, "operator new", allocations);
  LeaveProcess();
  return result;
}

}  // namespace zavro::host
