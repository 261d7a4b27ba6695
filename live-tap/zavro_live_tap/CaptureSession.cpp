// The life of a capture: waiting for the app's audio, the start, following the app while it runs,
// and the control lines.

#include <algorithm>
#include <chrono>

#include "live-tap/LiveTapCore/Control.h"
#include "live-tap/zavro_live_tap/Capture.h"
#include "live-tap/zavro_live_tap/Fail.h"
#include "live-tap/zavro_live_tap/LineReader.h"
#include "live-tap/zavro_live_tap/Sessions.h"
#include "live-tap/zavro_live_tap/Uuid.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;

constexpr int kWaitTries = 20;
constexpr auto kWaitStep = 500ms;
constexpr auto kTickInterval = 1s;

std::vector<AudioObjectID> objectsOf(const std::vector<AudioProc>& procs) {
  std::vector<AudioObjectID> objects;
  for (const AudioProc& proc : procs) objects.push_back(proc.object);
  return objects;
}

std::vector<std::int32_t> pidsOf(const std::vector<AudioProc>& procs) {
  std::vector<std::int32_t> pids;
  for (const AudioProc& proc : procs) pids.push_back(proc.info.pid);
  return pids;
}

bool anyRunning(const std::vector<AudioProc>& procs) {
  return std::any_of(procs.begin(), procs.end(), [](const AudioProc& p) { return p.running; });
}


}  // namespace

int Capture::run() {
  MainLoop& loop = platform_.mainLoop();
  Processes& processes = platform_.processes();

  std::vector<AudioProc> found = selectAppAudio(platform_, pid_, bundleId_, Selection::capture);
  for (int attempt = 1; found.empty() && attempt <= kWaitTries; ++attempt) {
    if (attempt == 1) emit("waiting_for_audio", {{"pid", pid_}});
    // Only "no such process" means gone: a process we may not signal still exists.
    if (processes.nullSignal(pid_) == ProcessProbe::gone) {
      emit("process_exited", {{"pid", pid_}});
      return 3;
    }
    loop.sleepFor(kWaitStep);
    found = selectAppAudio(platform_, pid_, bundleId_, Selection::capture);
  }
  if (found.empty()) {
    // The app may have an audio object of its own that nothing else selected (it plays nothing
    // yet): tap that one and let the rescans follow the app from there.
    if (const std::optional<AudioObjectID> object = processObject(audio_, pid_)) {
      AudioProc own;
      own.object = *object;
      own.info.pid = pid_;
      own.info.bundleId = bundleId_;
      found.push_back(own);
    }
  }
  if (found.empty()) {
    return fail(streams_, "process_not_found", platform_.noAudioMessage(pid_), 0, 2);
  }

  tapped_ = objectsOf(found);
  const auto tapStart = std::chrono::steady_clock::now();
  const AudioResult<AudioObjectID> tap = audio_.createProcessTap(tapDescription(tapped_));
  const auto tapMs = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - tapStart);
  if (tap.ok()) tapID_ = tap.value;
  emit("tap_created", {{"status", tap.status}, {"ms", tapMs.count()}});
  if (!tap.ok()) {
    return fail(streams_, "tap_failed", platform_.tapRefusedMessage(), tap.status, 2);
  }
  if (!readFormat()) {
    cleanup();
    return fail(streams_, "format_failed", "Couldn’t read the tap’s audio format.", 0, 2);
  }
  if (const std::optional<CAError> error = buildAggregate()) {
    cleanup();
    return fail(streams_, "aggregate_failed", "Couldn’t start capturing: " + error->text() + ".",
                0, 2);
  }
  emit("processes", {{"pids", pidsOf(found)}, {"count", found.size()}});

  (void)audio_.addDefaultOutputDeviceListener([this] { watchDefaultOutput(); });
  (void)audio_.addServerListener([this](ServerEvent event) { watchAudioServer(event); });
  // A new helper of the app is followed as soon as the system says a process object came; the
  // timer's rescans stay for a system that never says so.
  (void)audio_.addProcessObjectListListener([this] { watchProcessList(); });
  startWriter();
  startControl();
  loop.addRepeatingTimer(kTickInterval, [this] { tick(); });
  emit("started", {{"pid", pid_}});
  loop.run();
  std::lock_guard lock(lifecycle_);
  return exitCode_;
}

void Capture::tick() {
  std::lock_guard lock(lifecycle_);
  if (ended_.load(std::memory_order_relaxed)) return;
  if (platform_.processes().nullSignal(pid_) == ProcessProbe::gone) {
    emit("process_exited", {{"pid", pid_}});
    return end(3, nullptr);
  }
  ++ticks_;
  bool sourcePlaying = false;
  if (ticks_ % 2 == 1) {
    // The cheap probe: the tapped objects' own running flags.
    for (const AudioObjectID object : tapped_) {
      const AudioResult<std::uint32_t> running = audio_.processIsRunningOutput(object);
      if (running.ok() && running.value != 0) sourcePlaying = true;
    }
  } else {
    sourcePlaying = anyRunning(rescan());
  }
  reportLevel(sourcePlaying);
}

std::vector<AudioProc> Capture::rescan() {
  const std::vector<AudioProc> found = selectAppAudio(platform_, pid_, bundleId_, Selection::capture);
  const std::vector<AudioObjectID> objects = objectsOf(found);
  // An app that falls silent keeps its tap.
  if (objects.empty() || sameProcessSet(objects, tapped_)) return found;

  const OSStatus updated = audio_.setTapDescription(tapID_, tapDescription(objects));
  if (updated == kAudioHardwareNoError) {
    tapped_ = objects;
    emit("processes", {{"pids", pidsOf(found)}, {"count", found.size()}, {"how", "updated"}});
    return found;
  }

  // The tap could not take the new set: build everything again around a new tap.
  cleanup();
  tapUUID_ = newUuid();
  const AudioResult<AudioObjectID> tap = audio_.createProcessTap(tapDescription(objects));
  if (!tap.ok()) {
    // `tapped_` keeps the old set, so the next rescan tries again.
    emit("error", {{"code", "tap_failed"},
                   {"message", "Capture of the app’s new audio process failed."},
                   {"status", tap.status}});
    return found;
  }
  tapID_ = tap.value;
  tapped_ = objects;
  (void)readFormat();
  if (const std::optional<CAError> error = buildAggregate()) {
    emit("error", {{"code", "aggregate_failed"},
                   {"message", "Couldn’t follow the app’s new audio process. Choose Reconnect source."},
                   {"detail", error->text()}});
    return found;
  }
  emit("processes", {{"pids", pidsOf(found)},
                     {"count", found.size()},
                     {"how", "rebuilt"},
                     {"status", updated}});
  return found;
}

void Capture::watchDefaultOutput() {
  std::lock_guard lock(lifecycle_);
  // While the server is away there is no output to follow; its return rebuilds everything.
  if (ended_.load(std::memory_order_relaxed) || serverGone_) return;
  emit("device_changed");
  // Where the system can move the aggregate to the new device in place, its IO goes on without a
  // gap; otherwise it is built again around the tap.
  const std::optional<AudioObjectID> device = defaultOutputDevice(audio_);
  AudioResult<std::optional<std::string>> uid =
      device ? audio_.deviceUID(*device) : AudioResult<std::optional<std::string>>{};
  // No output device any more, where the system needs none: the aggregate goes on without one.
  if ((!uid.ok() || !uid.value) && audio_.aggregateWithoutOutputDevice()) {
    uid = {kAudioHardwareNoError, std::string()};
  }
  if (aggregateID_ != 0 && procID_ && uid.ok() && uid.value &&
      audio_.setMainSubDevice(aggregateID_, *uid.value) == kAudioHardwareNoError) {
    emit("device", {{"outputUID", *uid.value},
                    {"outputInputStreams", deviceInputStreams_.load(std::memory_order_relaxed)}});
    announceNominalRate();
    emit("source_reconnected");
    return;
  }
  teardownAggregate();  // the tap stays
  if (const std::optional<CAError> error = buildAggregate()) {
    emit("error", {{"code", "device_changed"},
                   {"message",
                    "The audio output changed and capture couldn’t follow it. Choose Reconnect source."},
                   {"detail", error->text()}});
    return;
  }
  emit("source_reconnected");
}

void Capture::watchProcessList() {
  std::lock_guard lock(lifecycle_);
  // While the server is away there is nothing to tap; its return rebuilds everything.
  if (ended_.load(std::memory_order_relaxed) || serverGone_) return;
  (void)rescan();
}

void Capture::watchAudioServer(ServerEvent event) {
  std::lock_guard lock(lifecycle_);
  if (ended_.load(std::memory_order_relaxed)) return;
  if (event == ServerEvent::stopped) {
    if (serverGone_) return;
    serverGone_ = true;
    teardownAggregate();  // its IO went with the server; the tap stays
    emit("error", {{"code", "device_changed"},
                   {"message", platform_.audioServerStoppedMessage()},
                   {"detail", CAError{"audio server stopped", kAudioHardwareNotRunningError}.text()}});
    return;
  }
  if (!serverGone_) return;
  serverGone_ = false;
  if (const std::optional<CAError> error = buildAggregate()) {
    emit("error", {{"code", "device_changed"},
                   {"message",
                    "The audio output changed and capture couldn’t follow it. Choose Reconnect source."},
                   {"detail", error->text()}});
    return;
  }
  emit("source_reconnected");
}

void Capture::startControl() {
  control_ = std::thread([this] {
    LineReader input(streams_.in);
    std::string line;
    while (input.next(line)) {
      switch (parseControl(line)) {
        case Control::pause:
          paused_.store(true, std::memory_order_relaxed);
          queue_.clear();
          emit("paused");
          break;
        case Control::resume:
          paused_.store(false, std::memory_order_relaxed);
          emit("resumed");
          break;
        case Control::stop:
          return finish(0, "stopped");
        case Control::unknown:
          break;
      }
    }
    finish(0, nullptr);
  });
}

void Capture::end(int code, const char* lastEvent) {
  if (ended_.load(std::memory_order_relaxed)) return;
  cleanup();
  if (lastEvent != nullptr) emit(lastEvent);
  exitCode_ = code;
  ended_.store(true, std::memory_order_release);
  platform_.mainLoop().quit();
}

void Capture::finish(int code, const char* lastEvent) {
  std::lock_guard lock(lifecycle_);
  end(code, lastEvent);
}

int runCapture(Platform& platform, const SystemFacts&, std::int32_t pid, const Streams& streams) {
  // Lives until the process ends: its threads use it to the last moment.
  auto* const capture = new Capture(platform, pid, streams);
  return capture->run();
}

}  // namespace zavro::livetap
