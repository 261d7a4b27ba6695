#pragma once
// Counting of heap allocations per thread, to prove that a real-time path allocates nothing while
// other threads allocate freely. Linking zavro_alloc_counter replaces the program's global operator
// new and delete (every form) with forwarders to malloc and free that count, on the calling thread,
// the allocations made while counting is on there. A plug-in module loaded with dlopen binds its own
// operator new to the program's, so allocations inside the module count too.
//
// A separate library from zavro_test_support on purpose: a program that only needs a scratch folder
// keeps its own allocation functions.
//
// Real-time safe: counting touches thread-local integers only.

#include <cstdint>

namespace zavro::testing {

// What this thread allocated and freed while counting. Bytes are those asked for.
struct AllocationCounts {
  uint64_t allocations = 0;
  uint64_t frees = 0;      // of blocks allocated while counting or not
  int64_t liveBytes = 0;   // allocated minus freed (negative when older blocks were freed)
  int64_t peakBytes = 0;   // the most liveBytes reached
};

// Starts counting on this thread from 0.
void StartCountingAllocations();
// The counts so far, counting going on.
AllocationCounts AllocationsSoFar();
// Stops counting on this thread and returns the allocations it made since the start.
uint64_t StopCountingAllocations();
// Stops counting on this thread and returns everything counted since the start.
AllocationCounts StopCountingAllocationsInDetail();

}  // namespace zavro::testing
