#pragma once
// What a plug-in did inside process that a real-time callback must not do, as the validator sees
// it: heap allocations (operator new counted per thread, common/testing/AllocCounter.h, and the C
// allocator), locks, sleeps and I/O (the program's own definitions of those library functions,
// RealtimeInterpose.cpp, which the module's calls bind to), and any other system call (trapped on
// the process thread where the build allows, common/testing/SyscallTrap.h).
//
// Threads: EnterProcess/LeaveProcess mark the calling thread; NoteRealtimeCall may run on any
// thread, in a signal handler too (it touches atomics only); the tally may be read anywhere.

#include <cstdint>  // nothing else: RealtimeInterpose.cpp must see no declaration of a libc function

namespace zavro::host {

enum class RealtimeFault { Allocation = 0, Lock = 1, SystemCall = 2 };
inline constexpr int kRealtimeFaultKinds = 3;

// The calling thread is inside a plug-in's process call between the two.
void EnterProcess() noexcept;
void LeaveProcess() noexcept;
bool InProcess() noexcept;

// Records `count` calls of `what` (a string with static storage) when the calling thread is in
// process; does nothing otherwise.
void NoteRealtimeCall(RealtimeFault kind, const char* what, uint64_t count = 1) noexcept;

// Calls recorded since the program started, by kind, with the first one's name.
struct RealtimeTally {
  uint64_t calls[kRealtimeFaultKinds] = {};
  const char* first[kRealtimeFaultKinds] = {};
  uint64_t Of(RealtimeFault kind) const { return calls[static_cast<int>(kind)]; }
};
RealtimeTally RealtimeCallsSoFar() noexcept;

// Whether this program defines the watched library functions (only zavro-headless-host does; its
// definitions mark themselves present when the program starts).
bool RealtimeInterposersPresent() noexcept;
void MarkRealtimeInterposersPresent() noexcept;

}  // namespace zavro::host
