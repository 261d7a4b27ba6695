#include "live-tap/platform/simulated/SimulatedWorld.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>


namespace zavro::livetap {
namespace {

constexpr double kPlayToneDefault = 440;

bool isFlagsChangedKey(std::uint16_t key) { return key >= 54 && key <= 63; }

// The event types of mouse buttons: left and right have their own, every other button is an
// "other" button.
EventType buttonEventType(std::uint32_t button, bool down) {
  switch (button) {
    case 0: return static_cast<EventType>(down ? 1 : 2);
    case 1: return static_cast<EventType>(down ? 3 : 4);
    default: return down ? EventType::otherMouseDown : EventType::otherMouseUp;
  }
}

}  // namespace

SimulatedWorld::SimulatedWorld(const SystemDescription& d, WorldClock& clock, MainLoop& mainLoop)
    : inputMonitoring(d.inputMonitoring),
      description_(d),
      clock_(clock),
      mainLoop_(mainLoop),
      timelineWaiter_(clock.makeWorldWaiter(true)) {
  failures = d.failures;
  for (std::size_t i = 0; i < d.devices.size(); ++i) {
    devices.push_back(std::make_unique<SimulatedDevice>(
        d.devices[i], kFirstDeviceObject + static_cast<AudioObjectID>(i)));
    if (d.defaultOutput == d.devices[i].uid) defaultOutput = devices.back().get();
  }
  for (const auto& p : d.processes) {
    auto process = std::make_unique<SimulatedProcess>(p);
    process->alive = p.alive;
    process->hasAudio = p.audio.has_value();
    process->playing = p.audio && p.audio->playing;
    process->tone.store(p.audio ? p.audio->tone : kPlayToneDefault, std::memory_order_relaxed);
    refreshProcess(*process);
    processes.push_back(std::move(process));
  }
  timeline_ = std::thread([this] { runTimeline(); });
}

SimulatedWorld::~SimulatedWorld() {
  std::vector<std::unique_ptr<SimulatedIO>> running;
  {
    std::lock_guard guard(mutex);
    stopping_ = true;
    for (auto& aggregate : aggregates) {
      for (auto& proc : aggregate->procs) {
        if (proc.running) running.push_back(std::move(proc.running));
      }
    }
  }
  timelineWaiter_->notify();
  timeline_.join();
  running.clear();  // joins the IO threads
}

void SimulatedWorld::log(const std::string& line) const {
  if (description_.objectLog.empty()) return;
  const int fd = ::open(description_.objectLog.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

SimulatedProcess* SimulatedWorld::processWithPid(std::int32_t pid) {
  for (auto& p : processes) {
    if (p->described.pid == pid) return p.get();
  }
  return nullptr;
}

SimulatedProcess* SimulatedWorld::processWithObject(AudioObjectID object) {
  if (object == 0) return nullptr;
  for (auto& p : processes) {
    if (p->object.load(std::memory_order_relaxed) == object) return p.get();
  }
  return nullptr;
}

SimulatedDevice* SimulatedWorld::deviceWithId(AudioObjectID id) {
  for (auto& d : devices) {
    if (d->id == id) return d.get();
  }
  return nullptr;
}

SimulatedDevice* SimulatedWorld::deviceWithUid(const std::string& uid) {
  for (auto& d : devices) {
    if (d->uid == uid) return d.get();
  }
  return nullptr;
}

SimulatedAggregate* SimulatedWorld::aggregateWithId(AudioObjectID id) {
  for (auto& a : aggregates) {
    if (a->id == id) return a.get();
  }
  return nullptr;
}

SimulatedIOProc* SimulatedWorld::ioProcWithId(SimulatedAggregate* aggregate, IOProcID id) {
  if (aggregate == nullptr) return nullptr;
  for (SimulatedIOProc& proc : aggregate->procs) {
    if (proc.id == id) return &proc;
  }
  return nullptr;
}

std::shared_ptr<SimulatedTap> SimulatedWorld::tapWithId(AudioObjectID id) {
  for (auto& t : taps) {
    if (t->id == id) return t;
  }
  return nullptr;
}

std::vector<SimulatedTap::Covered> SimulatedWorld::coveredBy(const TapDescription& d) {
  std::unordered_map<AudioObjectID, std::uint32_t> processOf;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const AudioObjectID object = processes[i]->object.load(std::memory_order_relaxed);
    if (object != 0) processOf.emplace(object, static_cast<std::uint32_t>(i));
  }
  std::vector<SimulatedTap::Covered> covered;
  std::unordered_set<AudioObjectID> seen;
  for (const AudioObjectID object : d.processes) {
    const auto it = processOf.find(object);
    if (it != processOf.end() && seen.insert(object).second) covered.push_back({it->second, object});
  }
  return covered;
}

void SimulatedWorld::refreshProcess(SimulatedProcess& p) {
  const bool wantsObject = p.alive && p.hasAudio;
  const AudioObjectID before = p.object.load(std::memory_order_relaxed);
  if (!wantsObject) {
    p.object.store(0, std::memory_order_relaxed);
  } else if (before == 0) {
    p.object.store(nextProcessObject++, std::memory_order_relaxed);
  }
  if (p.object.load(std::memory_order_relaxed) != before) {
    for (const auto& listener : processListListeners) post(listener);
  }
  p.sounding.store(wantsObject && p.playing, std::memory_order_relaxed);
}

void SimulatedWorld::runTimeline() {
  std::unique_lock lock(mutex);
  for (const auto& entry : description_.timeline) {
    const auto at = std::chrono::duration_cast<WorldClock::Duration>(
        std::chrono::duration<double>(entry.at));
    while (!stopping_ && clock_.now() < at) timelineWaiter_->wait(lock, at);
    if (stopping_) break;
    apply(entry);
  }
  // Stays until the world goes: a thread that ended unjoined would count as leaked when the
  // program ends by _exit (SIGTERM), as ThreadSanitizer sees it.
  while (!stopping_) timelineWaiter_->wait(lock, std::nullopt);
  timelineWaiter_->rest();
}

void SimulatedWorld::deliver(const InputEvent& event, bool notice) {
  for (const auto& tap : eventTaps) {
    if (!tap->enabled) continue;
    if (notice) {
      tap->enabled = false;
    } else if ((tap->mask & eventMaskBit(event.type)) == 0) {
      continue;
    }
    post([tap, event] {
      if (tap->alive.load()) tap->callback(event);
    });
  }
}

void SimulatedWorld::apply(const SystemDescription::Entry& e) {
  using Action = SystemDescription::Action;
  switch (e.action) {
    case Action::play:
    case Action::silence:
    case Action::start:
    case Action::quit: {
      SimulatedProcess* p = processWithPid(e.pid);
      if (p == nullptr) return;
      if (e.action == Action::play) {
        if (!p->hasAudio) {
          p->hasAudio = true;
          p->tone.store(e.tone.value_or(kPlayToneDefault), std::memory_order_relaxed);
        }
        p->playing = true;
      } else if (e.action == Action::silence) {
        p->playing = false;
      } else {
        p->alive = e.action == Action::start;
      }
      refreshProcess(*p);
      return;
    }
    case Action::defaultOutput: {
      SimulatedDevice* device = deviceWithUid(e.uid);
      if (device == defaultOutput) return;
      defaultOutput = device;
      for (const auto& listener : defaultOutputListeners) post(listener);
      return;
    }
    case Action::rate: {
      SimulatedDevice* device = deviceWithUid(e.uid);
      if (device == nullptr) return;
      device->rate.store(e.rate, std::memory_order_relaxed);
      for (const auto& listener : device->rateListeners) post(listener);
      for (const auto& aggregate : aggregates) {
        if (aggregate->main != device) continue;
        for (const auto& listener : aggregate->rateListeners) post(listener);
      }
      return;
    }
    case Action::fail:
      failures[static_cast<std::size_t>(e.call)] = e.status;
      return;
    case Action::key: {
      keysDown[e.key] = e.down;
      if (!e.delivered) return;
      InputEvent event;
      event.type = isFlagsChangedKey(e.key) ? EventType::flagsChanged
                   : e.down                 ? EventType::keyDown
                                            : EventType::keyUp;
      event.flags = e.flags;
      event.keycode = e.key;
      event.autorepeat = e.autorepeat ? 1 : 0;
      deliver(event, false);
      return;
    }
    case Action::button: {
      buttonsDown[e.button] = e.down;
      if (!e.delivered) return;
      InputEvent event;
      event.type = buttonEventType(e.button, e.down);
      event.flags = e.flags;
      event.buttonNumber = e.button;
      deliver(event, false);
      return;
    }
    case Action::tapDisabled: {
      InputEvent notice;
      notice.type = e.byTimeout ? EventType::tapDisabledByTimeout : EventType::tapDisabledByUserInput;
      deliver(notice, true);
      return;
    }
    case Action::sleep:
      for (const auto& observer : sleepObservers) post(observer);
      return;
    case Action::activate:
      for (const auto& observer : activateObservers) post(observer);
      return;
  }
}

}  // namespace zavro::livetap
