#pragma once
// Counting of heap allocations per thread. Linking zavro_headless_host replaces the program's
// global operator new and delete (every form) with forwarders to malloc and free that count, on
// the calling thread, the allocations made while counting is on. A plug-in module loaded with
// dlopen binds its own operator new to the program's, so allocations inside the module count too.
//
// Real-time safe: counting touches thread-local integers only.

#include <cstdint>

namespace zavro::host {

// Starts counting on this thread from 0.
void StartCountingAllocations();
// Stops counting on this thread and returns the allocations made since the start.
uint64_t StopCountingAllocations();

}  // namespace zavro::host
