#include "live-tap/platform/simulated/SimulatedEventTaps.h"

#include <algorithm>

namespace zavro::livetap {
namespace {

class SimulatedEventTap final : public EventTap {
 public:
  SimulatedEventTap(SimulatedWorld& world, std::shared_ptr<SimulatedEventTapRecord> record)
      : world_(world), record_(std::move(record)) {}

  ~SimulatedEventTap() override {
    std::lock_guard guard(world_.mutex);
    record_->alive.store(false);
    auto& taps = world_.eventTaps;
    taps.erase(std::remove(taps.begin(), taps.end(), record_), taps.end());
  }

  void enable(bool on) override {
    std::lock_guard guard(world_.mutex);
    record_->enabled = on;
  }

 private:
  SimulatedWorld& world_;
  std::shared_ptr<SimulatedEventTapRecord> record_;
};

}  // namespace

bool SimulatedEventTaps::preflightListenEventAccess() {
  std::lock_guard guard(world_.mutex);
  return world_.inputMonitoring == SystemDescription::Access::granted;
}

bool SimulatedEventTaps::requestListenEventAccess() {
  std::lock_guard guard(world_.mutex);
  using Access = SystemDescription::Access;
  if (world_.inputMonitoring == Access::undetermined) {
    world_.inputMonitoring = world_.description().allowOnPrompt ? Access::granted : Access::denied;
  }
  return world_.inputMonitoring == Access::granted;
}

std::unique_ptr<EventTap> SimulatedEventTaps::createListenOnlyTap(std::uint64_t eventMask,
                                                                 EventTapCallback callback) {
  std::lock_guard guard(world_.mutex);
  if (world_.failure(FailingCall::eventTap) != 0) return nullptr;
  auto record = std::make_shared<SimulatedEventTapRecord>();
  record->mask = eventMask;
  record->callback = std::move(callback);
  world_.eventTaps.push_back(record);
  return std::make_unique<SimulatedEventTap>(world_, std::move(record));
}

bool SimulatedEventTaps::keyState(std::uint16_t keyCode) {
  std::lock_guard guard(world_.mutex);
  return world_.keysDown[keyCode];
}

bool SimulatedEventTaps::buttonState(std::uint32_t platformButton) {
  std::lock_guard guard(world_.mutex);
  return platformButton < world_.buttonsDown.size() && world_.buttonsDown[platformButton];
}

}  // namespace zavro::livetap
