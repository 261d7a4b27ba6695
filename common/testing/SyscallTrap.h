#pragma once
// Proof that a real-time path makes no system call. A thread confines itself with a seccomp filter;
// from then on every system call it makes raises SIGSYS and fails (ENOSYS) instead of running,
// except three: returning from a signal handler, ending the thread, and the calls the program
// makes on purpose through TrustedSystemCall (a confined thread still has to wait for work). The
// process-wide SIGSYS handler counts the trapped calls a thread makes while its counting is on.
//
// Sanitizer runtimes make system calls of their own inside instrumented code, so the proof holds
// only in an uninstrumented build: kSystemCallTrapUsable says whether this build is one.
//
// A confined thread keeps its filter until it ends. Its heap allocations may need the system
// (a new arena, more memory): make one before confining, so that its arena exists.
//
// Threads: TrapSystemCallsOfThisThread and SetCountingSystemCalls act on the calling thread; the
// counts may be read from any thread. The handler touches only atomics and a thread-local flag.

#include <cstdint>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZAVRO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ZAVRO_SANITIZED 1
#endif
#endif

namespace zavro::testing {

#if defined(ZAVRO_SANITIZED) || !defined(__x86_64__)
inline constexpr bool kSystemCallTrapUsable = false;
#else
inline constexpr bool kSystemCallTrapUsable = true;
#endif

// Installs the counting SIGSYS handler (once per process; later calls do nothing).
void InstallSystemCallCounter();

// Confines the calling thread as described above; false when the build or the kernel cannot.
[[nodiscard]] bool TrapSystemCallsOfThisThread();

// Counts this thread's trapped system calls from now on (true) or no longer (false).
void SetCountingSystemCalls(bool on) noexcept;

struct SystemCallCounts {
  int64_t calls = 0;  // trapped calls counted, on every thread, since the program started
  long first = -1;    // the number of the first one, or -1
};
SystemCallCounts SystemCallsCounted() noexcept;

// A system call the filter lets through (on any thread; the raw kernel result, -errno on failure).
long TrustedSystemCall(long number, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0,
                       long a6 = 0) noexcept;

}  // namespace zavro::testing
