// Simulated-system descriptions: any text is either a usable description or refused with a reason;
// a usable one makes a simulated Mac that answers the questions a session asks (its process
// objects and their properties, the default output device, a tap and an aggregate device around
// it with a short burst of IO, the workspace's apps, the process table) and goes away with every
// thread it started.

#include <cstddef>
#include <cstdint>
#include <string>

#include "live-tap/platform/simulated/SimulatedMac.h"
#include "live-tap/platform/simulated/SystemDescription.h"

namespace {

using namespace zavro::livetap;

void askTheWorld(SystemDescription description) {
  description.objectLog.clear();  // a fuzzed path must not become a file
  description.speed = 1000;       // the timeline's early entries happen during the questions
  SimulatedMac mac(description);
  AudioSystem& audio = mac.audio();
  Processes& processes = mac.processes();

  const auto objects = audio.processObjectList();
  for (const AudioObjectID object : objects.value) {
    const auto pid = audio.processPID(object);
    (void)audio.processIsRunningOutput(object);
    (void)audio.processBundleID(object);
    (void)audio.translatePIDToProcessObject(pid.value);
    (void)processes.nullSignal(pid.value);
    (void)processes.responsiblePid(pid.value);
  }
  (void)processes.allParents();
  (void)mac.workspace().runningApplications();

  const AudioObjectID output = audio.defaultOutputDevice().value;
  const auto uid = audio.deviceUID(output);
  (void)audio.deviceInputStreamCount(output);
  (void)audio.nominalSampleRate(output);

  TapDescription tap;
  tap.processes = objects.value;
  tap.uuid = "FUZZ-TAP";
  const auto tapId = audio.createProcessTap(tap);
  (void)audio.tapFormat(tapId.value);
  (void)audio.setTapDescription(tapId.value, tap);
  if (uid.ok() && uid.value) {
    AggregateDescription aggregate;
    aggregate.uid = "fuzz.live.tap";
    aggregate.mainSubDevice = *uid.value;
    aggregate.subDevices = {*uid.value};
    aggregate.taps = {{tap.uuid, true}};
    const auto device = audio.createAggregateDevice(aggregate);
    const auto proc = audio.createIOProc(device.value, [](std::span<const InputBuffer> input,
                                                          const IOCycleTime&) {
      for (const InputBuffer& b : input) {
        if (b.data == nullptr || b.byteSize == 0) __builtin_trap();
      }
    });
    if (audio.startDevice(device.value, proc.value) == 0) {
      (void)audio.stopDevice(device.value, proc.value);
    }
    (void)audio.destroyIOProc(device.value, proc.value);
    (void)audio.destroyAggregateDevice(device.value);
  }
  (void)audio.destroyProcessTap(tapId.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SystemDescription description;
  std::string reason;
  if (!parseSystemDescription(text, description, reason)) {
    if (reason.empty()) __builtin_trap();
  } else {
    askTheWorld(std::move(description));
  }
  OsVersion version;
  (void)parseVersionText(text, version);
  return 0;
}
