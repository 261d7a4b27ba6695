#pragma once
// Event taps of a simulated Mac: Input Monitoring as the description says (an undetermined answer
// is decided by the prompt's answer once, and remembered); listen-only taps that the "eventTap"
// failure refuses; the timeline's key and button entries, delivered (through the main loop) to the
// enabled taps whose mask has the event's type; "tapDisabled" sends enabled taps the notice and
// switches them off until `enable(true)`; the key and button state follows every entry, also
// those with "delivered": false.

#include "live-tap/platform/EventTaps.h"
#include "live-tap/platform/simulated/SimulatedWorld.h"

namespace zavro::livetap {

class SimulatedEventTaps final : public EventTaps {
 public:
  explicit SimulatedEventTaps(SimulatedWorld& world) : world_(world) {}

  bool preflightListenEventAccess() override;
  bool requestListenEventAccess() override;
  std::unique_ptr<EventTap> createListenOnlyTap(std::uint64_t eventMask,
                                               EventTapCallback callback) override;
  bool keyState(std::uint16_t keyCode) override;
  bool buttonState(std::uint32_t platformButton) override;

 private:
  SimulatedWorld& world_;
};

}  // namespace zavro::livetap
