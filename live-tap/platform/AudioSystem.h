#pragma once
// The audio services a capture uses, in the shape of the Mac's audio object model: numbered audio
// objects with properties, process taps, aggregate devices, IO procs and property listeners. The
// simulated Mac answers from its described world; a real system answers from its audio server.
//
// Every call reports failure as a status code (0 is success), as the system gives it; a result
// that carries a value carries it only when its status is 0.
//
// Threads: calls come from the main thread, except `stopDevice`, `destroyIOProc`,
// `destroyAggregateDevice` and `destroyProcessTap`, which the thread that ends the session may
// also make (the session never lets that overlap its own calls). IO blocks run on the IO thread
// the platform keeps for the device; listeners are delivered on the main loop.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "live-tap/LiveTapCore/CycleGap.h"
#include "live-tap/LiveTapCore/TapBuffers.h"

namespace zavro::livetap {

using AudioObjectID = std::uint32_t;
using OSStatus = std::int32_t;

// Status codes the platforms use for their refusals (the Mac's own values).
inline constexpr OSStatus kAudioHardwareNoError = 0;
inline constexpr OSStatus kAudioHardwareUnspecifiedError = 0x77686174;    // 'what'
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = 0x77686f3f;  // 'who?'
inline constexpr OSStatus kAudioHardwareBadObjectError = 0x216f626a;      // '!obj'
inline constexpr OSStatus kAudioHardwareIllegalOperationError = 0x6e6f7065;  // 'nope'
inline constexpr OSStatus kAudioHardwareNotRunningError = 0x73746f70;     // 'stop'

template <class T>
struct AudioResult {
  OSStatus status = kAudioHardwareUnspecifiedError;
  T value{};
  bool ok() const { return status == kAudioHardwareNoError; }
};

// A linear-PCM stream description, as the tap reports its format.
struct StreamFormat {
  double sampleRate = 0;
  std::uint32_t formatID = 0;
  std::uint32_t formatFlags = 0;
  std::uint32_t bytesPerPacket = 0;
  std::uint32_t framesPerPacket = 0;
  std::uint32_t bytesPerFrame = 0;
  std::uint32_t channelsPerFrame = 0;
  std::uint32_t bitsPerChannel = 0;
};

// The format identifier and flags of StreamFormat (the Mac's values).
inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6c70636d;  // 'lpcm'
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 0x1;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 0x8;
inline constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 0x20;

// The format of a tap's audio on every system: packed 32-bit float linear PCM of `channels`
// channels at `sampleRate`, either interleaved in one buffer or one buffer per channel.
inline StreamFormat floatTapFormat(double sampleRate, std::uint32_t channels, bool interleaved) {
  StreamFormat f;
  f.sampleRate = sampleRate;
  f.formatID = kAudioFormatLinearPCM;
  f.formatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                  (interleaved ? 0 : kAudioFormatFlagIsNonInterleaved);
  f.bytesPerFrame = static_cast<std::uint32_t>(sizeof(float)) * (interleaved ? channels : 1);
  f.bytesPerPacket = f.bytesPerFrame;
  f.framesPerPacket = 1;
  f.channelsPerFrame = channels;
  f.bitsPerChannel = 32;
  return f;
}

// A process tap: a stereo mix-down of exactly `processes`, identified by `uuid` (canonical
// upper-case text), `isPrivate` to this process, `unmuted` so the tapped apps keep playing.
struct TapDescription {
  std::vector<AudioObjectID> processes;
  std::string uuid;
  std::string name;
  bool isPrivate = true;
  bool unmuted = true;
  friend bool operator==(const TapDescription&, const TapDescription&) = default;
};

// The rule every system applies to a tap description, in `createProcessTap` and
// `setTapDescription`: it names at least one process object, it has a UUID, and it leaves the
// tapped apps unmuted (a tap that mutes them is more than the tool asks for, and no system need
// offer it). Any other is refused with kAudioHardwareIllegalOperationError. Whether the process
// objects exist is each system's own answer (a Mac taps the ones that do).
inline bool usableTapDescription(const TapDescription& description) {
  return !description.processes.empty() && !description.uuid.empty() && description.unmuted;
}

// An aggregate device: `mainSubDevice` (a device UID) is its clock; its input lists the
// sub-devices' input streams first and the taps' streams last.
struct AggregateDescription {
  struct SubTap {
    std::string uid;  // the tap's UUID
    bool driftCompensation = true;
    friend bool operator==(const SubTap&, const SubTap&) = default;
  };
  std::string name;
  std::string uid;
  std::string mainSubDevice;
  bool isPrivate = true;
  bool isStacked = false;
  bool tapAutoStart = true;
  std::vector<std::string> subDevices;  // device UIDs
  std::vector<SubTap> taps;
  friend bool operator==(const AggregateDescription&, const AggregateDescription&) = default;
};

// The IO block: one call per device cycle with the device's input buffer list and the cycle's
// time on the device's clock (unknown where the system gives none). Runs on the device's IO
// thread, in real time: it must not wait, lock or allocate.
using IOBlock = std::function<void(std::span<const InputBuffer> input, const IOCycleTime& time)>;
using IOProcID = std::uint64_t;

// Delivered on the main loop.
using PropertyListener = std::function<void()>;

// The audio server's own life (the Mac's audio service restarting): `stopped` when it has gone
// away, taking every device and IO proc made on it (the process taps, which are the tool's own
// description of what to tap, stay); `restarted` when it answers again. Delivered in order.
enum class ServerEvent { stopped, restarted };
using ServerListener = std::function<void(ServerEvent event)>;

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;

  // The system object's properties.
  virtual AudioResult<std::vector<AudioObjectID>> processObjectList() = 0;
  virtual AudioResult<AudioObjectID> translatePIDToProcessObject(std::int32_t pid) = 0;
  virtual AudioResult<AudioObjectID> defaultOutputDevice() = 0;

  // A process object's properties. A bundle id that the system holds as no text is absent.
  virtual AudioResult<std::int32_t> processPID(AudioObjectID process) = 0;
  virtual AudioResult<std::uint32_t> processIsRunningOutput(AudioObjectID process) = 0;
  virtual AudioResult<std::optional<std::string>> processBundleID(AudioObjectID process) = 0;

  // A device's properties.
  virtual AudioResult<std::optional<std::string>> deviceUID(AudioObjectID device) = 0;
  virtual AudioResult<std::uint32_t> deviceInputStreamCount(AudioObjectID device) = 0;
  virtual AudioResult<double> nominalSampleRate(AudioObjectID device) = 0;

  // Process taps (`usableTapDescription` says which descriptions they take).
  virtual AudioResult<AudioObjectID> createProcessTap(const TapDescription& description) = 0;
  // Replaces the tap's description in place, keeping the tap (its UUID must stay).
  virtual OSStatus setTapDescription(AudioObjectID tap, const TapDescription& description) = 0;
  virtual AudioResult<StreamFormat> tapFormat(AudioObjectID tap) = 0;
  virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;

  // Aggregate devices and their IO.
  virtual AudioResult<AudioObjectID> createAggregateDevice(
      const AggregateDescription& description) = 0;
  virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;
  virtual AudioResult<IOProcID> createIOProc(AudioObjectID device, IOBlock block) = 0;
  virtual OSStatus destroyIOProc(AudioObjectID device, IOProcID proc) = 0;
  virtual OSStatus startDevice(AudioObjectID device, IOProcID proc) = 0;
  // Returns once the IO block is no longer running and will not run again for this proc.
  virtual OSStatus stopDevice(AudioObjectID device, IOProcID proc) = 0;

  // Moves an aggregate device to another main sub-device (a device UID) in place, its IO running
  // on (the Mac's main sub-device property). A system that cannot answers
  // kAudioHardwareUnknownPropertyError; the caller then builds the aggregate again.
  virtual OSStatus setMainSubDevice(AudioObjectID aggregate, const std::string& deviceUID) = 0;
  // Whether an aggregate device may be built with no output device at all (an empty main
  // sub-device and no sub-devices), its taps its only input and the system its clock. The Mac's
  // aggregate takes its clock from its main sub-device: there is none without one.
  virtual bool aggregateWithoutOutputDevice() const { return false; }

  // Listeners live as long as what they listen to; there is no removal.
  virtual OSStatus addDefaultOutputDeviceListener(PropertyListener listener) = 0;
  // The system object's list of process objects changed: a process began to have audio, or
  // stopped. Said as soon as the system knows, so a caller can follow a new helper process at
  // once; a system that cannot say so answers kAudioHardwareUnknownPropertyError, or accepts and
  // may never fire (a caller that must not miss a change still looks for itself now and then).
  virtual OSStatus addProcessObjectListListener(PropertyListener listener) = 0;
  virtual OSStatus addServerListener(ServerListener listener) = 0;
  virtual OSStatus addNominalSampleRateListener(AudioObjectID device,
                                                PropertyListener listener) = 0;
};

}  // namespace zavro::livetap
