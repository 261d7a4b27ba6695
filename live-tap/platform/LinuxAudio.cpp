#include "live-tap/platform/LinuxAudio.h"

namespace zavro::livetap {
namespace {

constexpr OSStatus kNoObject = kAudioHardwareBadObjectError;
constexpr OSStatus kRefused = kAudioHardwareIllegalOperationError;

template <class T>
AudioResult<T> none(OSStatus status = kNoObject) {
  return {status, T{}};
}

}  // namespace

AudioResult<std::vector<AudioObjectID>> LinuxAudio::processObjectList() {
  return {kAudioHardwareNoError, {}};
}
AudioResult<AudioObjectID> LinuxAudio::translatePIDToProcessObject(std::int32_t) {
  return none<AudioObjectID>();
}
AudioResult<AudioObjectID> LinuxAudio::defaultOutputDevice() { return none<AudioObjectID>(); }
AudioResult<std::int32_t> LinuxAudio::processPID(AudioObjectID) { return none<std::int32_t>(); }
AudioResult<std::uint32_t> LinuxAudio::processIsRunningOutput(AudioObjectID) {
  return none<std::uint32_t>();
}
AudioResult<std::optional<std::string>> LinuxAudio::processBundleID(AudioObjectID) {
  return none<std::optional<std::string>>();
}
AudioResult<std::optional<std::string>> LinuxAudio::deviceUID(AudioObjectID) {
  return none<std::optional<std::string>>();
}
AudioResult<std::uint32_t> LinuxAudio::deviceInputStreamCount(AudioObjectID) {
  return none<std::uint32_t>();
}
AudioResult<double> LinuxAudio::nominalSampleRate(AudioObjectID) { return none<double>(); }
AudioResult<AudioObjectID> LinuxAudio::createProcessTap(const TapDescription&) {
  return none<AudioObjectID>(kRefused);
}
OSStatus LinuxAudio::setTapDescription(AudioObjectID, const TapDescription&) { return kNoObject; }
AudioResult<StreamFormat> LinuxAudio::tapFormat(AudioObjectID) { return none<StreamFormat>(); }
OSStatus LinuxAudio::destroyProcessTap(AudioObjectID) { return kNoObject; }
AudioResult<AudioObjectID> LinuxAudio::createAggregateDevice(const AggregateDescription&) {
  return none<AudioObjectID>(kRefused);
}
OSStatus LinuxAudio::destroyAggregateDevice(AudioObjectID) { return kNoObject; }
AudioResult<IOProcID> LinuxAudio::createIOProc(AudioObjectID, IOBlock) {
  return none<IOProcID>();
}
OSStatus LinuxAudio::destroyIOProc(AudioObjectID, IOProcID) { return kNoObject; }
OSStatus LinuxAudio::startDevice(AudioObjectID, IOProcID) { return kNoObject; }
OSStatus LinuxAudio::stopDevice(AudioObjectID, IOProcID) { return kNoObject; }
OSStatus LinuxAudio::addDefaultOutputDeviceListener(PropertyListener) {
  return kAudioHardwareNoError;
}
OSStatus LinuxAudio::addNominalSampleRateListener(AudioObjectID, PropertyListener) {
  return kAudioHardwareNoError;
}

}  // namespace zavro::livetap
