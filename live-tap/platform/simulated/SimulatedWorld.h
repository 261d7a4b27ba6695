#pragma once
// The state of a simulated Mac's world, shared by its services (SimulatedAudio, SimulatedWorkspace,
// SimulatedProcesses, SimulatedEventTaps), and the timeline thread that changes it at the world
// times the description gives.
//
// Locking: every field below is guarded by `mutex`, except what SimulatedObjects.h marks as read by
// IO threads (atomics, or fixed at creation). The timeline thread and the services hold `mutex`
// only briefly and never while calling back: listeners, notifications and event-tap callbacks are
// copied and posted to the main loop (the main loop's own lock is taken under `mutex`, never the
// other way round). IO threads are joined only after they have been taken out of the world and
// `mutex` has been released, so a stop can wait for an IO block without blocking the world.

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "live-tap/platform/AudioSystem.h"
#include "live-tap/platform/EventTaps.h"
#include "live-tap/platform/MainLoop.h"
#include "live-tap/platform/simulated/SimulatedIO.h"
#include "live-tap/platform/simulated/SimulatedObjects.h"
#include "live-tap/platform/simulated/SystemDescription.h"
#include "live-tap/platform/simulated/WorldClock.h"

namespace zavro::livetap {

struct SimulatedIOProc {
  IOProcID id = 0;
  IOBlock block;
  std::unique_ptr<SimulatedIO> running;  // null while stopped
};

struct SimulatedAggregate {
  AudioObjectID id = 0;
  AggregateDescription description;
  SimulatedDevice* main = nullptr;  // its clock; the world's devices never move
  std::vector<std::shared_ptr<SimulatedTap>> taps;
  std::vector<PropertyListener> rateListeners;
  std::vector<SimulatedIOProc> procs;
};

// An installed event tap. `alive` turns false when the tap is destroyed, so that events already
// posted to the main loop are not delivered to it.
struct SimulatedEventTapRecord {
  std::uint64_t mask = 0;
  EventTapCallback callback;   // fixed at creation; called on the main loop
  bool enabled = false;        // under the world's mutex
  std::atomic<bool> alive{true};
};

class SimulatedWorld {
 public:
  // Starts the timeline thread at world time 0 of `clock`.
  SimulatedWorld(const SystemDescription& description, WorldClock& clock, MainLoop& mainLoop);
  // Stops the timeline and every IO thread. Logs nothing: objects a program left behind stay
  // unbalanced in the object log.
  ~SimulatedWorld();
  SimulatedWorld(const SimulatedWorld&) = delete;
  SimulatedWorld& operator=(const SimulatedWorld&) = delete;

  const SystemDescription& description() const { return description_; }
  WorldClock& clock() const { return clock_; }

  // Holding `mutex`:
  void post(std::function<void()> task) { mainLoop_.post(std::move(task)); }
  // Appends one line to the description's object log (one write, O_APPEND), if it names one.
  void log(const std::string& line) const;
  OSStatus failure(FailingCall call) const { return failures[static_cast<std::size_t>(call)]; }
  SimulatedProcess* processWithPid(std::int32_t pid);
  SimulatedProcess* processWithObject(AudioObjectID object);
  SimulatedDevice* deviceWithId(AudioObjectID id);
  SimulatedDevice* deviceWithUid(const std::string& uid);
  SimulatedAggregate* aggregateWithId(AudioObjectID id);
  // The IO proc `id` of `aggregate`; null when either is unknown.
  static SimulatedIOProc* ioProcWithId(SimulatedAggregate* aggregate, IOProcID id);
  std::shared_ptr<SimulatedTap> tapWithId(AudioObjectID id);
  // The covered entries of a tap description: known process objects, each once, in order.
  std::vector<SimulatedTap::Covered> coveredBy(const TapDescription& description);
  // Gives an alive process with audio its object, or takes it away, and updates `sounding`.
  void refreshProcess(SimulatedProcess& process);

  std::mutex mutex;
  std::vector<std::unique_ptr<SimulatedProcess>> processes;  // the list never changes
  std::vector<std::unique_ptr<SimulatedDevice>> devices;     // the list never changes
  SimulatedDevice* defaultOutput = nullptr;
  std::array<OSStatus, kFailingCalls> failures{};
  std::vector<std::shared_ptr<SimulatedTap>> taps;
  std::vector<std::unique_ptr<SimulatedAggregate>> aggregates;
  std::vector<PropertyListener> defaultOutputListeners;
  std::vector<PropertyListener> processListListeners;  // fired when a process object comes or goes
  std::vector<std::function<void()>> activateObservers;
  std::vector<std::function<void()>> sleepObservers;
  std::vector<std::shared_ptr<SimulatedEventTapRecord>> eventTaps;
  SystemDescription::Access inputMonitoring;
  std::bitset<65536> keysDown;
  std::bitset<32> buttonsDown;
  AudioObjectID nextObject = 1000;           // taps and aggregate devices
  AudioObjectID nextProcessObject = 100000;  // audio process objects
  IOProcID nextIOProc = 1;

 private:
  void runTimeline();
  void apply(const SystemDescription::Entry& entry);
  void deliver(const InputEvent& event, bool notice);

  const SystemDescription description_;
  WorldClock& clock_;
  MainLoop& mainLoop_;
  std::unique_ptr<ClockWaiter> timelineWaiter_;  // waits under `mutex`
  bool stopping_ = false;  // under `mutex`
  std::thread timeline_;
};

// Device objects are numbered from here, in description order.
inline constexpr AudioObjectID kFirstDeviceObject = 10;

}  // namespace zavro::livetap
