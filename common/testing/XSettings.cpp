#include "common/testing/XSettings.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

extern char** environ;

namespace zavro::testing {
namespace {

// True once `owned` says so of the display's settings selection, polled until `seconds` pass.
bool WaitForOwner(bool owned, double seconds) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Atom selection = XInternAtom(d, ("_XSETTINGS_S" + std::to_string(DefaultScreen(d))).c_str(), False);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool reached = false;
  while (!(reached = (XGetSelectionOwner(d, selection) != None) == owned) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(d);
  return reached;
}

}  // namespace

XSettings::~XSettings() { Stop(); }

bool XSettings::Start(double scale, std::string& error) {
  Stop();
  const std::string config = dir_.Path() + "/xsettingsd.conf";
  std::ofstream(config) << "Gdk/WindowScalingFactor " << std::max(1L, std::lround(std::floor(scale))) << "\n"
                        << "Xft/DPI " << std::lround(96 * 1024 * scale) << "\n";
  std::vector<std::string> args = {"xsettingsd", "-c", config};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&pid_, "xsettingsd", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error = std::string("cannot start xsettingsd (scripts/setup-deps.sh installs it): ") + std::strerror(rc);
    return false;
  }
  if (!WaitForOwner(true, 10)) {
    error = "xsettingsd did not take the settings selection";
    Stop();
    return false;
  }
  return true;
}

void XSettings::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  WaitForOwner(false, 10);
}

}  // namespace zavro::testing
