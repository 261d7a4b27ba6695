#include "live-tap/platform/simulated/SimulatedAudio.h"

#include <algorithm>

namespace zavro::livetap {
namespace {

template <class T>
AudioResult<T> ok(T value) {
  return {kAudioHardwareNoError, std::move(value)};
}
template <class T>
AudioResult<T> refused(OSStatus status) {
  return {status, T{}};
}

constexpr double kRateWithoutOutput = 48000;

}  // namespace

AudioResult<std::vector<AudioObjectID>> SimulatedAudio::processObjectList() {
  std::lock_guard guard(world_.mutex);
  std::vector<AudioObjectID> objects;
  for (const auto& p : world_.processes) {
    const AudioObjectID object = p->object.load(std::memory_order_relaxed);
    if (object != 0) objects.push_back(object);
  }
  return ok(std::move(objects));
}

AudioResult<AudioObjectID> SimulatedAudio::translatePIDToProcessObject(std::int32_t pid) {
  std::lock_guard guard(world_.mutex);
  const SimulatedProcess* p = world_.processWithPid(pid);
  return ok<AudioObjectID>(p ? p->object.load(std::memory_order_relaxed) : 0);
}

AudioResult<AudioObjectID> SimulatedAudio::defaultOutputDevice() {
  std::lock_guard guard(world_.mutex);
  return ok<AudioObjectID>(world_.defaultOutput ? world_.defaultOutput->id : 0);
}

AudioResult<std::int32_t> SimulatedAudio::processPID(AudioObjectID process) {
  std::lock_guard guard(world_.mutex);
  const SimulatedProcess* p = world_.processWithObject(process);
  if (p == nullptr) return refused<std::int32_t>(kAudioHardwareBadObjectError);
  return ok(p->described.pid);
}

AudioResult<std::uint32_t> SimulatedAudio::processIsRunningOutput(AudioObjectID process) {
  std::lock_guard guard(world_.mutex);
  const SimulatedProcess* p = world_.processWithObject(process);
  if (p == nullptr) return refused<std::uint32_t>(kAudioHardwareBadObjectError);
  return ok<std::uint32_t>(p->playing ? 1 : 0);
}

AudioResult<std::optional<std::string>> SimulatedAudio::processBundleID(AudioObjectID process) {
  std::lock_guard guard(world_.mutex);
  const SimulatedProcess* p = world_.processWithObject(process);
  if (p == nullptr) return refused<std::optional<std::string>>(kAudioHardwareBadObjectError);
  return ok(p->described.bundleId);
}

AudioResult<std::optional<std::string>> SimulatedAudio::deviceUID(AudioObjectID device) {
  std::lock_guard guard(world_.mutex);
  if (const SimulatedDevice* d = world_.deviceWithId(device)) {
    return ok(d->uidReadable ? std::optional<std::string>(d->uid) : std::nullopt);
  }
  if (const SimulatedAggregate* a = world_.aggregateWithId(device)) {
    return ok(std::optional<std::string>(a->description.uid));
  }
  return refused<std::optional<std::string>>(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> SimulatedAudio::deviceInputStreamCount(AudioObjectID device) {
  std::lock_guard guard(world_.mutex);
  if (const SimulatedDevice* d = world_.deviceWithId(device)) return ok(d->inputStreams);
  if (const SimulatedAggregate* a = world_.aggregateWithId(device)) {
    std::uint32_t streams = a->main->inputStreams;
    for (const auto& tap : a->taps) streams += tap->interleaved ? 1 : tap->channels;
    return ok(streams);
  }
  return refused<std::uint32_t>(kAudioHardwareBadObjectError);
}

AudioResult<double> SimulatedAudio::nominalSampleRate(AudioObjectID device) {
  std::lock_guard guard(world_.mutex);
  if (const OSStatus s = world_.failure(FailingCall::nominalRate)) return refused<double>(s);
  if (const SimulatedDevice* d = world_.deviceWithId(device)) {
    return ok(d->rate.load(std::memory_order_relaxed));
  }
  if (const SimulatedAggregate* a = world_.aggregateWithId(device)) {
    return ok(a->main->rate.load(std::memory_order_relaxed));
  }
  return refused<double>(kAudioHardwareBadObjectError);
}

AudioResult<AudioObjectID> SimulatedAudio::createProcessTap(const TapDescription& description) {
  std::lock_guard guard(world_.mutex);
  if (const OSStatus s = world_.failure(FailingCall::tapCreate)) return refused<AudioObjectID>(s);
  const bool uuidTaken = std::any_of(world_.taps.begin(), world_.taps.end(), [&](const auto& t) {
    return t->description.uuid == description.uuid;
  });
  if (!usableTapDescription(description) || uuidTaken) {
    return refused<AudioObjectID>(kAudioHardwareIllegalOperationError);
  }
  const double rate = world_.defaultOutput
                          ? world_.defaultOutput->rate.load(std::memory_order_relaxed)
                          : kRateWithoutOutput;
  const auto& format = world_.description().tapFormat;
  auto tap = std::make_shared<SimulatedTap>(world_.nextObject++, description, rate, format.channels,
                                            format.interleaved, world_.processes.size());
  tap->publish(world_.coveredBy(description));
  world_.taps.push_back(tap);
  world_.log("create tap " + std::to_string(tap->id));
  return ok(tap->id);
}

OSStatus SimulatedAudio::setTapDescription(AudioObjectID tapId, const TapDescription& description) {
  std::lock_guard guard(world_.mutex);
  if (const OSStatus s = world_.failure(FailingCall::tapUpdate)) return s;
  const std::shared_ptr<SimulatedTap> tap = world_.tapWithId(tapId);
  if (!tap) return kAudioHardwareBadObjectError;
  if (!usableTapDescription(description) || description.uuid != tap->description.uuid) {
    return kAudioHardwareIllegalOperationError;
  }
  tap->description = description;
  tap->publish(world_.coveredBy(description));
  return kAudioHardwareNoError;
}

AudioResult<StreamFormat> SimulatedAudio::tapFormat(AudioObjectID tapId) {
  std::lock_guard guard(world_.mutex);
  if (const OSStatus s = world_.failure(FailingCall::tapFormat)) return refused<StreamFormat>(s);
  const std::shared_ptr<SimulatedTap> tap = world_.tapWithId(tapId);
  if (!tap) return refused<StreamFormat>(kAudioHardwareBadObjectError);
  return ok(floatTapFormat(tap->rate, tap->channels, tap->interleaved));
}

OSStatus SimulatedAudio::destroyProcessTap(AudioObjectID tapId) {
  std::lock_guard guard(world_.mutex);
  const auto it = std::find_if(world_.taps.begin(), world_.taps.end(),
                               [&](const auto& t) { return t->id == tapId; });
  if (it == world_.taps.end()) return kAudioHardwareBadObjectError;
  world_.taps.erase(it);  // an aggregate device still running on it keeps its record alive
  world_.log("destroy tap " + std::to_string(tapId));
  return kAudioHardwareNoError;
}

AudioResult<AudioObjectID> SimulatedAudio::createAggregateDevice(
    const AggregateDescription& description) {
  std::lock_guard guard(world_.mutex);
  if (const OSStatus s = world_.failure(FailingCall::aggregateCreate)) {
    return refused<AudioObjectID>(s);
  }
  auto aggregate = std::make_unique<SimulatedAggregate>();
  aggregate->main = world_.deviceWithUid(description.mainSubDevice);
  const bool uidTaken =
      std::any_of(world_.aggregates.begin(), world_.aggregates.end(),
                  [&](const auto& a) { return a->description.uid == description.uid; });
  if (aggregate->main == nullptr || uidTaken) {
    return refused<AudioObjectID>(kAudioHardwareIllegalOperationError);
  }
  for (const auto& sub : description.taps) {
    const auto tap = std::find_if(world_.taps.begin(), world_.taps.end(),
                                  [&](const auto& t) { return t->description.uuid == sub.uid; });
    if (tap == world_.taps.end()) return refused<AudioObjectID>(kAudioHardwareIllegalOperationError);
    aggregate->taps.push_back(*tap);
  }
  aggregate->id = world_.nextObject++;
  aggregate->description = description;
  world_.log("create aggregate " + std::to_string(aggregate->id));
  world_.aggregates.push_back(std::move(aggregate));
  return ok(world_.aggregates.back()->id);
}

OSStatus SimulatedAudio::destroyAggregateDevice(AudioObjectID device) {
  std::unique_ptr<SimulatedAggregate> gone;
  {
    std::lock_guard guard(world_.mutex);
    const auto it = std::find_if(world_.aggregates.begin(), world_.aggregates.end(),
                                 [&](const auto& a) { return a->id == device; });
    if (it == world_.aggregates.end()) return kAudioHardwareBadObjectError;
    for (const auto& proc : (*it)->procs) {
      if (proc.running && proc.running->onIOThread()) return kAudioHardwareIllegalOperationError;
    }
    gone = std::move(*it);
    world_.aggregates.erase(it);
    // The device takes its IO procs with it.
    for (const auto& proc : gone->procs) {
      if (proc.running) world_.log("stop ioproc " + std::to_string(proc.id));
      world_.log("destroy ioproc " + std::to_string(proc.id));
    }
    world_.log("destroy aggregate " + std::to_string(device));
  }
  gone.reset();  // joins its IO threads outside the world's lock
  return kAudioHardwareNoError;
}

AudioResult<IOProcID> SimulatedAudio::createIOProc(AudioObjectID device, IOBlock block) {
  std::lock_guard guard(world_.mutex);
  SimulatedAggregate* aggregate = world_.aggregateWithId(device);
  if (aggregate == nullptr) {
    return refused<IOProcID>(world_.deviceWithId(device) ? kAudioHardwareIllegalOperationError
                                                         : kAudioHardwareBadObjectError);
  }
  if (const OSStatus s = world_.failure(FailingCall::ioProc)) return refused<IOProcID>(s);
  SimulatedIOProc proc;
  proc.id = world_.nextIOProc++;
  proc.block = std::move(block);
  aggregate->procs.push_back(std::move(proc));
  world_.log("create ioproc " + std::to_string(aggregate->procs.back().id));
  return ok(aggregate->procs.back().id);
}

OSStatus SimulatedAudio::destroyIOProc(AudioObjectID device, IOProcID procId) {
  std::unique_ptr<SimulatedIO> running;
  {
    std::lock_guard guard(world_.mutex);
    SimulatedAggregate* aggregate = world_.aggregateWithId(device);
    SimulatedIOProc* const it = SimulatedWorld::ioProcWithId(aggregate, procId);
    if (it == nullptr) return kAudioHardwareBadObjectError;
    if (it->running && it->running->onIOThread()) return kAudioHardwareIllegalOperationError;
    if (it->running) world_.log("stop ioproc " + std::to_string(procId));
    running = std::move(it->running);
    std::erase_if(aggregate->procs, [&](const SimulatedIOProc& p) { return p.id == procId; });
    world_.log("destroy ioproc " + std::to_string(procId));
  }
  running.reset();
  return kAudioHardwareNoError;
}

OSStatus SimulatedAudio::startDevice(AudioObjectID device, IOProcID procId) {
  std::lock_guard guard(world_.mutex);
  SimulatedAggregate* aggregate = world_.aggregateWithId(device);
  SimulatedIOProc* const it = SimulatedWorld::ioProcWithId(aggregate, procId);
  if (it == nullptr) return kAudioHardwareBadObjectError;
  if (const OSStatus s = world_.failure(FailingCall::deviceStart)) return s;
  if (it->running) return kAudioHardwareNoError;
  it->running = std::make_unique<SimulatedIO>(world_.clock(), *aggregate->main, aggregate->taps,
                                              world_.processes, it->block);
  world_.log("start ioproc " + std::to_string(procId));
  return kAudioHardwareNoError;
}

OSStatus SimulatedAudio::stopDevice(AudioObjectID device, IOProcID procId) {
  std::unique_ptr<SimulatedIO> running;
  {
    std::lock_guard guard(world_.mutex);
    SimulatedAggregate* aggregate = world_.aggregateWithId(device);
    SimulatedIOProc* const it = SimulatedWorld::ioProcWithId(aggregate, procId);
    if (it == nullptr) return kAudioHardwareBadObjectError;
    if (!it->running) return kAudioHardwareNoError;
    if (it->running->onIOThread()) return kAudioHardwareIllegalOperationError;
    running = std::move(it->running);
    world_.log("stop ioproc " + std::to_string(procId));
  }
  running.reset();  // returns once the block has run for the last time
  return kAudioHardwareNoError;
}

OSStatus SimulatedAudio::addDefaultOutputDeviceListener(PropertyListener listener) {
  std::lock_guard guard(world_.mutex);
  world_.defaultOutputListeners.push_back(std::move(listener));
  return kAudioHardwareNoError;
}

OSStatus SimulatedAudio::setMainSubDevice(AudioObjectID aggregate, const std::string&) {
  std::lock_guard guard(world_.mutex);
  return world_.aggregateWithId(aggregate) != nullptr ? kAudioHardwareUnknownPropertyError
                                                      : kAudioHardwareBadObjectError;
}

OSStatus SimulatedAudio::addServerListener(ServerListener) { return kAudioHardwareNoError; }

OSStatus SimulatedAudio::addProcessObjectListListener(PropertyListener listener) {
  std::lock_guard guard(world_.mutex);
  world_.processListListeners.push_back(std::move(listener));
  return kAudioHardwareNoError;
}

OSStatus SimulatedAudio::addNominalSampleRateListener(AudioObjectID device,
                                                      PropertyListener listener) {
  std::lock_guard guard(world_.mutex);
  if (SimulatedDevice* d = world_.deviceWithId(device)) {
    d->rateListeners.push_back(std::move(listener));
    return kAudioHardwareNoError;
  }
  if (SimulatedAggregate* a = world_.aggregateWithId(device)) {
    a->rateListeners.push_back(std::move(listener));
    return kAudioHardwareNoError;
  }
  return kAudioHardwareBadObjectError;
}

}  // namespace zavro::livetap
