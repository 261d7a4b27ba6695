#pragma once
// Whether a thread of this process is asleep in the kernel, for the tests of the capture's
// hand-off (a writer that polls or spins never is). One implementation per system: testing/linux
// (the thread's state letter in /proc) and testing/mac (the Mach thread's run state).
//
// Any thread.

#include <cstdint>

namespace zavro::livetap {

// The calling thread, as threadAsleep knows it (Linux: its kernel thread id; macOS: its Mach
// thread port).
std::uint64_t currentThreadId();

// True while the thread sleeps in the kernel (Linux: state 'S'; macOS: TH_STATE_WAITING).
bool threadAsleep(std::uint64_t thread);

}  // namespace zavro::livetap
