#pragma once
// CPU time of one thread, for the link benchmarks' per-thread shares of a core.

#include <pthread.h>
#include <time.h>

namespace zavro::bench {

inline double ThreadCpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace zavro::bench
