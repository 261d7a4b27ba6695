#pragma once
// The process facts the sessions need: the parent of every process, whether a process still
// exists, and which process the system holds responsible for another.
//
// In a described world these come from the world (its apps are not processes of this machine);
// on a real machine from the kernel. Threads: any.

#include <cstdint>
#include <optional>
#include <vector>

#include "live-tap/LiveTapCore/ProcessTree.h"

namespace zavro::livetap {

// The answer of the null signal.
enum class ProcessProbe {
  exists,
  gone,          // no such process
  notPermitted,  // it exists, but this process may not signal it
};

// How a system gives audio processes to apps. `tree`: the Mac's rule (appAudioPids: the app, its
// descendants, its bundle identifier's family, the processes it is responsible for), under which
// one process may belong to several apps. `responsibility`: the system names, for every process,
// the one app responsible for it (`responsiblePid`), and an audio process belongs to that app
// alone (responsibleAudioPids), so each belongs to exactly one in the app list, where the parent
// map plays no part. A capture takes the app's family by the Mac's rule as well (its descendants'
// audio is the app's), so there the parent map is read under either.
enum class Attribution { tree, responsibility };

class Processes {
 public:
  virtual ~Processes() = default;

  virtual Attribution attribution() const { return Attribution::tree; }

  virtual std::int32_t selfPid() = 0;

  // Process id to parent process id for every process; empty when the table cannot be read.
  virtual ParentMap allParents() = 0;
  // The same for `pids` and every ancestor of theirs only: enough to walk up from each of them
  // (what the family rule does), without reading the whole table where the system can read one
  // process at a time.
  virtual ParentMap ancestorsOf(const std::vector<std::int32_t>& pids) {
    (void)pids;
    return allParents();
  }

  virtual ProcessProbe nullSignal(std::int32_t pid) = 0;

  // The system's responsibility lookup, when the system has one: the pid it answers for `pid`
  // (any value, unchecked). Absent on a system without it.
  virtual std::optional<std::int32_t> responsiblePid(std::int32_t pid) = 0;
};

}  // namespace zavro::livetap
