#include "tools/headless-host/validate/RealtimeMonitor.h"

#include <atomic>

namespace zavro::host {
namespace {

thread_local bool inProcess = false;
std::atomic<uint64_t> calls[kRealtimeFaultKinds];
std::atomic<const char*> first[kRealtimeFaultKinds];
std::atomic<bool> interposers{false};

}  // namespace

void EnterProcess() noexcept { inProcess = true; }
void LeaveProcess() noexcept { inProcess = false; }
bool InProcess() noexcept { return inProcess; }

void NoteRealtimeCall(RealtimeFault kind, const char* what, uint64_t count) noexcept {
  if (!inProcess || count == 0) return;
  const int k = static_cast<int>(kind);
  calls[k].fetch_add(count, std::memory_order_relaxed);
  const char* none = nullptr;
  first[k].compare_exchange_strong(none, what, std::memory_order_relaxed);
}

RealtimeTally RealtimeCallsSoFar() noexcept {
  RealtimeTally t;
  for (int k = 0; k < kRealtimeFaultKinds; ++k) {
    t.calls[k] = calls[k].load(std::memory_order_relaxed);
    t.first[k] = first[k].load(std::memory_order_relaxed);
  }
  return t;
}

bool RealtimeInterposersPresent() noexcept { return interposers.load(std::memory_order_relaxed); }
void MarkRealtimeInterposersPresent() noexcept { interposers.store(true, std::memory_order_relaxed); }

}  // namespace zavro::host
