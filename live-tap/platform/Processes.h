#pragma once
// The process facts the sessions need: the parent of every process, whether a process still
// exists, and which process the system holds responsible for another.
//
// In a described world these come from the world (its apps are not processes of this machine);
// on a real machine from the kernel. Threads: any.

#include <cstdint>
#include <optional>

#include "live-tap/LiveTapCore/ProcessTree.h"

namespace zavro::livetap {

// The answer of the null signal.
enum class ProcessProbe {
  exists,
  gone,          // no such process
  notPermitted,  // it exists, but this process may not signal it
};

class Processes {
 public:
  virtual ~Processes() = default;

  virtual std::int32_t selfPid() = 0;

  // Process id to parent process id for every process; empty when the table cannot be read.
  virtual ParentMap allParents() = 0;

  virtual ProcessProbe nullSignal(std::int32_t pid) = 0;

  // The system's responsibility lookup, when the system has one: the pid it answers for `pid`
  // (any value, unchecked). Absent on a system without it.
  virtual std::optional<std::int32_t> responsiblePid(std::int32_t pid) = 0;
};

}  // namespace zavro::livetap
