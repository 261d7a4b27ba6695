#pragma once
// The audio system of a simulated Mac: process objects for the world's alive processes that have
// audio (in description order), its output devices, and the taps, aggregate devices and IO procs a
// program creates, each logged to the world's object log. Calls the description makes fail return
// its status; calls on objects that do not exist return kAudioHardwareBadObjectError; a tap
// description that is not usable (AudioSystem.h) or whose UUID another tap has, and an aggregate
// description whose main sub-device is no known device, or whose taps name no existing tap,
// return kAudioHardwareIllegalOperationError. A tap covers the process objects of its description
// that exist, each once.
//
// Object ids: the system object is 1, devices from kFirstDeviceObject in description order, taps
// and aggregate devices from 1000, audio process objects from 100000; IO procs count from 1.
//
// Threads: as AudioSystem.h; every call holds the world's mutex briefly, and stopping an IO proc
// joins its thread outside it (so it must not be called from the IO block).

#include "live-tap/platform/AudioSystem.h"
#include "live-tap/platform/simulated/SimulatedWorld.h"

namespace zavro::livetap {

class SimulatedAudio final : public AudioSystem {
 public:
  explicit SimulatedAudio(SimulatedWorld& world) : world_(world) {}

  AudioResult<std::vector<AudioObjectID>> processObjectList() override;
  AudioResult<AudioObjectID> translatePIDToProcessObject(std::int32_t pid) override;
  AudioResult<AudioObjectID> defaultOutputDevice() override;
  AudioResult<std::int32_t> processPID(AudioObjectID process) override;
  AudioResult<std::uint32_t> processIsRunningOutput(AudioObjectID process) override;
  AudioResult<std::optional<std::string>> processBundleID(AudioObjectID process) override;
  AudioResult<std::optional<std::string>> deviceUID(AudioObjectID device) override;
  AudioResult<std::uint32_t> deviceInputStreamCount(AudioObjectID device) override;
  AudioResult<double> nominalSampleRate(AudioObjectID device) override;
  AudioResult<AudioObjectID> createProcessTap(const TapDescription& description) override;
  OSStatus setTapDescription(AudioObjectID tap, const TapDescription& description) override;
  AudioResult<StreamFormat> tapFormat(AudioObjectID tap) override;
  OSStatus destroyProcessTap(AudioObjectID tap) override;
  AudioResult<AudioObjectID> createAggregateDevice(
      const AggregateDescription& description) override;
  OSStatus destroyAggregateDevice(AudioObjectID device) override;
  AudioResult<IOProcID> createIOProc(AudioObjectID device, IOBlock block) override;
  OSStatus destroyIOProc(AudioObjectID device, IOProcID proc) override;
  OSStatus startDevice(AudioObjectID device, IOProcID proc) override;
  OSStatus stopDevice(AudioObjectID device, IOProcID proc) override;
  // The described Mac builds an aggregate anew for another output device, as the capture does
  // on a Mac: an aggregate's main sub-device is not moved in place here.
  OSStatus setMainSubDevice(AudioObjectID aggregate, const std::string& deviceUID) override;
  OSStatus addDefaultOutputDeviceListener(PropertyListener listener) override;
  // The described Mac's audio service never restarts: accepted, never fires.
  OSStatus addServerListener(ServerListener listener) override;
  OSStatus addProcessObjectListListener(PropertyListener listener) override;
  OSStatus addNominalSampleRateListener(AudioObjectID device, PropertyListener listener) override;

 private:
  SimulatedWorld& world_;
};

}  // namespace zavro::livetap
