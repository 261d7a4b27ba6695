#pragma once
// A desktop's settings manager for tests: xsettingsd on DISPLAY, publishing what a desktop scaled to
// `scale` publishes for its toolkits (Gdk/WindowScalingFactor, the whole part of the scale, and
// Xft/DPI, 96 dpi times the scale in 1024ths). That is how a HiDPI desktop looks to an X11
// program, and what our editor and its helper read.
//
// Threads: one owner thread. Not copyable.

#include <sys/types.h>

#include <string>

#include "common/testing/TempDir.h"

namespace zavro::testing {

class XSettings {
 public:
  XSettings() = default;
  ~XSettings();  // Stop
  XSettings(const XSettings&) = delete;
  XSettings& operator=(const XSettings&) = delete;

  // Starts the manager and returns once it owns the display's settings selection; false with
  // `error` when it does not within 10 s (or xsettingsd is missing).
  [[nodiscard]] bool Start(double scale, std::string& error);
  // Ends it and returns once the selection is free.
  void Stop();

 private:
  pid_t pid_ = -1;
  TempDir dir_;
};

}  // namespace zavro::testing
