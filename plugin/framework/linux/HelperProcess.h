#pragma once
// The editor helper as a child process of the host: started with posix_spawn, its end of a
// socketpair as fd 3, a cleaned environment, default signal handling. The plug-in end of the
// socket is non-blocking and close-on-exec. The child is reaped only by pid with WNOHANG (the host
// owns SIGCHLD and its other children); a helper that has to be killed is killed by pid.
//
// Threads: one owner thread at a time (the host's GUI thread for an editor). Not copyable.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/framework/EditorSize.h"

namespace zavro::framework::linux_editor {

// The environment a helper gets, built from `environ`: the display, the user's identity, locale
// and runtime folders, and our own ZAVRO_ variables are kept; library paths, preloads and toolkit
// variables that the host may have set for itself are left out; the web view's own settings are
// added. Pure.
std::vector<std::string> HelperEnvironment(const char* const* environ);

// The helper's arguments, program name first. `window` 0 starts it unembedded (pre-started).
std::vector<std::string> HelperArguments(const std::string& program, uint64_t window, EditorSize size, double scale,
                                         bool sandbox);

class HelperProcess {
 public:
  HelperProcess() = default;
  ~HelperProcess();  // Stop(0)
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&& other) noexcept;

  // Starts `program`; false with `error` when the socket or the process could not be made.
  [[nodiscard]] bool Start(const std::string& program, uint64_t window, EditorSize size, double scale, bool sandbox,
                           std::string& error);
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  int Fd() const { return fd_; }

  // Non-blocking write of as much of `bytes` as the socket takes; returns the count written, or
  // -1 once the helper's end is gone.
  [[nodiscard]] long TryWrite(const char* bytes, size_t size);
  // Non-blocking read; 0 at end of file, -1 when nothing is there yet.
  [[nodiscard]] long TryRead(char* buffer, size_t size);

  // True once the child has exited (it is then reaped); `status` holds its wait status.
  [[nodiscard]] bool Exited(int* status = nullptr);
  // Closes the plug-in's end (the helper sees the end of its socket and quits), waits up to
  // `graceMs` for the exit, then kills and reaps it. Nothing of it is left afterwards.
  void Stop(int graceMs);
  void CloseSocket();

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace zavro::framework::linux_editor
