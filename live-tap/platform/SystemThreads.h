#pragma once
// The system's own thread primitives that the sessions use directly: the wait in which the
// capture's writer sleeps until the IO block wakes it, and thread names. They are this machine's
// whatever world the program runs on (a simulated one included: its threads are real), so they
// are not services of Platform. Each system has its implementation (platform/linux: a futex on
// the doorbell's word and pthread names; platform/mac: a Mach semaphore and the name of the
// calling thread); the build links the one of its target.
//
// Any thread.

#include <memory>

#include "live-tap/LiveTapCore/WaitPrimitive.h"

namespace zavro::livetap {

// A new wait primitive for one sleeper and one waker (a DropQueue's writer and IO block).
// Allocates; never call it from the IO block.
std::unique_ptr<WaitPrimitive> systemWaitPrimitive();

// Names the calling thread, for a look at the process (top -H, a debugger, the benchmark); at most
// 15 characters, the shortest system's limit. Best effort.
void nameThisThread(const char* name);

}  // namespace zavro::livetap
