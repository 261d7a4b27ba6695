#pragma once
// Which running process is "the app" on a Linux desktop, and what it is called. Pure logic over a
// snapshot of the process table; no system calls.
//
// The rule, for a process p:
//   1. when an X server is there: the nearest process with a window, p itself or an ancestor (a
//      player started from a terminal belongs to the terminal, as macOS holds the terminal
//      responsible for it); otherwise
//   2. the topmost ancestor of p that runs the same program (the same executable), so a browser's
//      audio helper, a child of the browser running the browser's own executable, is the browser;
//      a player started by a shell is its own app.
// Programs are compared by their executable's path, or by their command name when the path cannot
// be read. The app's name is the application name the audio graph gives for the app's own
// process, else its program's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zavro::livetap::linuxdesktop {

struct ProcInfo {
  std::int32_t ppid = 0;
  std::string command;  // the kernel's command name (at most 15 bytes)
  std::string program;  // the executable's path; empty when it cannot be read
  // What identifies the program for the rule: the executable's path, else the command name.
  const std::string& identity() const { return program.empty() ? command : program; }
};

using ProcTable = std::unordered_map<std::int32_t, ProcInfo>;

// The app `pid` belongs to by the rule above; `windowed` holds the processes with a window. Each
// climb stops at pid 1, at a process missing from the table, or after 64 steps (a loop in the
// table); the second also at a different program.
std::int32_t appPidOf(std::int32_t pid, const ProcTable& table,
                      const std::unordered_set<std::int32_t>& windowed = {});

// The program's name for people: the executable's file name, else the command name.
std::string programName(const ProcInfo& info);

}  // namespace zavro::livetap::linuxdesktop
