#pragma once
// The running applications and the desktop's notifications, in the shape of the Mac's workspace.
//
// Threads: `runningApplications` from any thread; observers are delivered on the main loop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zavro::livetap {

// Regular apps are the ordinary ones a user switches between; accessory and prohibited ones are
// agents and background helpers.
enum class ActivationPolicy { regular, accessory, prohibited };

struct RunningApplication {
  std::int32_t pid = 0;
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  std::optional<std::string> localizedName;
  std::optional<std::string> bundleIdentifier;
};

class Workspace {
 public:
  virtual ~Workspace() = default;

  // In the workspace's own order.
  virtual std::vector<RunningApplication> runningApplications() = 0;

  // Another application became the active one.
  virtual void observeDidActivateApplication(std::function<void()> handler) = 0;
  // The system is about to sleep.
  virtual void observeWillSleep(std::function<void()> handler) = 0;
};

}  // namespace zavro::livetap
