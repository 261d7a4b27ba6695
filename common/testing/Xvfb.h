#pragma once
// A private X server for tests and tools that need a display: Xvfb started by this process on a
// display number it picks itself (-displayfd), without TCP, stopped by its pid. `make test` thus
// needs nothing running on the machine.
//
// EnsureDisplay() starts one server per process on first use, points DISPLAY at it and stops it at
// exit; a DISPLAY already set by the caller's environment is used as it is only when
// ZAVRO_USE_DISPLAY=1. Call it from the main thread before other threads read the environment.

#include <sys/types.h>

#include <string>

namespace zavro::testing {

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb();  // Stop
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Starts the server with one screen of `width` x `height` x 24; false with `error` set.
  [[nodiscard]] bool Start(std::string& error, int width = 1600, int height = 1200);
  void Stop();
  // ":N" once started.
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The process's display: true when DISPLAY names a usable server (started here when needed).
bool EnsureDisplay(std::string& error);

}  // namespace zavro::testing
