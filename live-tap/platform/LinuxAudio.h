#pragma once
// The audio system of a Linux machine as the platform layer sees it today: no process taps and no
// audio objects. The process list is empty (status 0); every other question names an object that
// does not exist and is answered kAudioHardwareBadObjectError, and creating anything is refused
// with kAudioHardwareIllegalOperationError. Listeners are accepted and never fire.
//
// Threads: any; it holds no state.

#include "live-tap/platform/AudioSystem.h"

namespace zavro::livetap {

class LinuxAudio final : public AudioSystem {
 public:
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
  OSStatus addDefaultOutputDeviceListener(PropertyListener listener) override;
  OSStatus addNominalSampleRateListener(AudioObjectID device, PropertyListener listener) override;
};

}  // namespace zavro::livetap
