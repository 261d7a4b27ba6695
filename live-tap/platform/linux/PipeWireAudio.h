#pragma once
// The audio services of the Mac's shape (AudioSystem.h) on a PipeWire graph.
//
//   - Process objects: one per process that plays for an app (PipeWireGraph.h: an output stream
//     of media class "Stream/Output/Audio", or a JACK client with audio outputs) whose process
//     the graph knows (StreamOwner.h). Its object id is kProcessObjectBase plus the pid; it is
//     running while any of its nodes runs; its bundle id is the app id the desktop portal gives a
//     sandboxed app ("pipewire.access.portal.app_id", on the node or its client), absent
//     otherwise.
//   - Devices: the sinks (media class "Audio/Sink"), by node id. The default output device is the
//     sink the "default" metadata names ("default.audio.sink"); its UID is the sink's node.name and
//     its nominal rate the sink's "audio.rate". A sink has no input streams here: the capture
//     stream below carries only the tapped audio, so the aggregate's input is the tap's buffer
//     alone and the count is always 0.
//   - A process tap: a set of process objects and a UUID, from a usable description
//     (AudioSystem.h; an object that is no process object is kAudioHardwareBadObjectError);
//     nothing in the graph by itself. Its format is 32-bit float stereo, interleaved, at the
//     default sink's rate.
//   - An aggregate device: our own capture stream (a node "zavro-live-tap", direction input,
//     32-bit float interleaved stereo, never connected by the session manager) with links from
//     every audio output port of the tapped processes' nodes to its left and right inputs
//     (PortMatch.h: by channel position, a JACK client's by order). The apps' own links are never
//     touched, so they stay audible. Links follow the graph: ports that appear later are linked,
//     a new tap description relinks in place, and a link of ours that someone else removes (a
//     patchbay) is made again at once. Its nominal rate is the rate the stream negotiated (the
//     main sub-device's until then). The stream captures the apps' ports, not the sink, so moving
//     it to another main sub-device changes nothing in the graph: it is done in place; and it
//     needs none at all (an empty main sub-device: no session manager names a default sink),
//     the graph driving it. Its ports come from the session manager; where none runs, we ask
//     the server for them ourselves, on a connection of the capture's own.
//   - The IO proc: the stream's process callback on PipeWire's data thread, handing the block a
//     buffer list of one interleaved stereo buffer and the graph cycle's time (the driver's clock:
//     when the cycle began and its length, and where it lies in the driver's count of frames; the
//     driver at one rate is one clock).
//   - Listeners: the default sink's change (from the metadata), an aggregate's negotiated rate,
//     the list of process objects (after the change of the graph that made or removed one: a
//     stream whose process became known, or the last stream of a process gone), and the server's
//     going and coming back (PipeWireGraph.h), posted to the main loop. When the
//     server goes, every capture stream goes with it (the aggregates stay as empty shells until
//     destroyed); taps stay.
// Every refusal is a status: an unknown object is kAudioHardwareBadObjectError, an operation the
// graph cannot do (no server, a second IO proc) kAudioHardwareIllegalOperationError, a device that
// is not running kAudioHardwareNotRunningError.
//
// Threads: as AudioSystem.h. Calls take the graph's lock; the process callback takes none.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "live-tap/platform/AudioSystem.h"
#include "live-tap/platform/linux/PipeWireGraph.h"

namespace zavro::livetap::linuxdesktop {

inline constexpr AudioObjectID kProcessObjectBase = 0x40000000;
inline constexpr AudioObjectID kTapObjectBase = 0x20000000;
inline constexpr AudioObjectID kAggregateObjectBase = 0x30000000;

class PipeWireAudio final : public AudioSystem {
 public:
  using Post = std::function<void(std::function<void()>)>;

  // `post` delivers a task on the main loop. The graph must be connected (or have failed to).
  PipeWireAudio(PipeWireGraph& graph, Post post);
  ~PipeWireAudio() override;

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
  AudioResult<AudioObjectID> createAggregateDevice(const AggregateDescription& description) override;
  OSStatus destroyAggregateDevice(AudioObjectID device) override;
  AudioResult<IOProcID> createIOProc(AudioObjectID device, IOBlock block) override;
  OSStatus destroyIOProc(AudioObjectID device, IOProcID proc) override;
  OSStatus startDevice(AudioObjectID device, IOProcID proc) override;
  OSStatus stopDevice(AudioObjectID device, IOProcID proc) override;
  OSStatus setMainSubDevice(AudioObjectID aggregate, const std::string& deviceUID) override;
  bool aggregateWithoutOutputDevice() const override { return true; }
  OSStatus addDefaultOutputDeviceListener(PropertyListener listener) override;
  OSStatus addServerListener(ServerListener listener) override;
  OSStatus addProcessObjectListListener(PropertyListener listener) override;
  OSStatus addNominalSampleRateListener(AudioObjectID device, PropertyListener listener) override;

  struct Capture;  // one aggregate device: the stream, its links and its IO proc

 private:
  struct Tap {
    std::string uuid;
    std::vector<std::int32_t> pids;
  };

  // Under the graph's lock.
  std::vector<AudioObjectID> currentProcessObjects() const;
  const GraphNode* sinkNamed(const std::string& name) const;
  const GraphNode* sinkById(AudioObjectID device) const;
  std::vector<const GraphNode*> streamsOf(std::int32_t pid) const;
  // The capture's input ports (left, right) and the links it wants to them.
  std::set<std::pair<std::uint32_t, std::uint32_t>> wantedLinks(const Capture& capture) const;
  void configurePorts(Capture& capture);
  void relink(Capture& capture);
  void link(Capture& capture, std::uint32_t outputPort, std::uint32_t inputPort);
  void onGraphChange(bool defaultSinkChanged);
  void onServer(bool online);
  void rateChanged(Capture& capture);

  PipeWireGraph& graph_;
  Post post_;
  std::map<AudioObjectID, Tap> taps_;
  std::map<AudioObjectID, std::unique_ptr<Capture>> captures_;
  AudioObjectID nextTap_ = kTapObjectBase + 1;
  AudioObjectID nextAggregate_ = kAggregateObjectBase + 1;
  std::vector<PropertyListener> defaultListeners_;
  std::vector<ServerListener> serverListeners_;
  std::vector<PropertyListener> processListListeners_;
  std::set<AudioObjectID> processObjects_;  // as of the last change of the graph
};

}  // namespace zavro::livetap::linuxdesktop
