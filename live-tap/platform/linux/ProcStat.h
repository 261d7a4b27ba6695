#pragma once
// The fields of a /proc/<pid>/stat line the Linux platform reads: the command name, the state and
// the parent. The parsing is pure logic; readProcStat is the one read of the file.
//
// The line is "pid (comm) state ppid ...". The command name may hold spaces and parentheses (the
// kernel copies it as the program set it), so it runs from the first "(" to the last ")", and the
// fields are counted after that.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavro::livetap::linuxdesktop {

struct ProcStat {
  std::string command;   // at most 15 bytes in the kernel
  char state = '?';      // 'R', 'S', ... 'Z' (a zombie), 'X' (dead)
  std::int32_t ppid = 0;  // 0 for the processes the kernel starts itself

  // The process has ended: a zombie whose parent has not reaped it yet still answers the null
  // signal, but it runs nothing and holds no stream.
  bool ended() const { return state == 'Z' || state == 'X'; }
};

// Absent when the line is cut before the parent or the parent is no whole number of at least 0.
std::optional<ProcStat> parseProcStat(std::string_view line);

// Reads /proc/<pid>/stat and parses it; absent when the process is gone (or was never there).
std::optional<ProcStat> readProcStat(std::int32_t pid);

}  // namespace zavro::livetap::linuxdesktop
