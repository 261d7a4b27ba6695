#include "live-tap/platform/linux/PipeWireAudio.h"

#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/port-config.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <set>
#include <thread>

#include "live-tap/platform/linux/PortMatch.h"

namespace zavro::livetap::linuxdesktop {
namespace {

constexpr const char* kSink = "Audio/Sink";
constexpr const char* kPortalAppId = "pipewire.access.portal.app_id";
// The graph's rate when nothing says otherwise (PipeWire's default clock rate).
constexpr double kDefaultGraphRate = 48000;

std::optional<std::int32_t> number(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool isProcessObject(AudioObjectID id) { return id > kProcessObjectBase; }

}  // namespace

struct PipeWireAudio::Capture {
  // A link of ours. Once the graph has shown it, its going away means someone removed it.
  struct Link {
    pw_proxy* proxy = nullptr;
    bool seen = false;
  };

  PipeWireAudio* owner = nullptr;
  AudioObjectID id = 0;
  AudioObjectID tap = 0;
  std::string mainSink;
  pw_stream* stream = nullptr;  // null once the server went away
  // When we configure our node's ports ourselves: a connection of its own (the server waits for
  // the node's owner to answer, which it cannot do on the connection that asked), and our node
  // bound on it.
  pw_core* configCore = nullptr;
  pw_proxy* configRegistry = nullptr;
  pw_proxy* node = nullptr;
  spa_hook listener{};
  std::uint32_t nodeId = SPA_ID_INVALID;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Link> links;  // (out port, in port)
  double rate = 0;  // negotiated; loop thread writes, readers hold the lock
  std::vector<PropertyListener> rateListeners;
  // The graph's clock for this stream, which the server updates before every cycle; read on the
  // data thread in each cycle. io_changed usually comes on the data thread, but when the stream
  // moves to another driver (a sink switch) it comes on the loop thread while cycles run.
  std::atomic<const spa_io_position*> position{nullptr};

  // The IO proc. `block` is set and cleared only while `active` is false; the process callback
  // reads it only between raising `busy` and seeing `active`, so `stopDevice` can wait it out.
  IOBlock block;
  std::optional<IOProcID> proc;
  std::atomic<bool> active{false};
  std::atomic<int> busy{0};

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<Capture*>(data);
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
      self->nodeId = pw_stream_get_node_id(self->stream);
      self->owner->configurePorts(*self);
      self->owner->relink(*self);
    }
  }

  static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Capture*>(data);
    if (id != SPA_PARAM_Format || param == nullptr) return;
    spa_audio_info_raw info{};
    if (spa_format_audio_raw_parse(param, &info) < 0 || info.rate == 0) return;
    if (static_cast<double>(info.rate) == self->rate) return;
    self->rate = info.rate;
    self->owner->rateChanged(*self);
  }

  static void onIoChanged(void* data, std::uint32_t id, void* area, std::uint32_t size) {
    auto* self = static_cast<Capture*>(data);
    if (id != SPA_IO_Position) return;
    self->position.store(area != nullptr && size >= sizeof(spa_io_position)
                             ? static_cast<const spa_io_position*>(area)
                             : nullptr,
                         std::memory_order_release);
  }

  // The cycle on the driver's clock: its start and length in time, and in the driver's count of
  // frames. A clock is its driver at its rate: another driver, or a new rate, counts anew.
  IOCycleTime cycleTime() const {
    IOCycleTime time;
    const spa_io_position* current = position.load(std::memory_order_acquire);
    if (current == nullptr) return time;
    const spa_io_clock& clock = current->clock;
    if (clock.rate.denom == 0 || clock.duration == 0) return time;
    time.startNs = static_cast<std::int64_t>(clock.nsec);
    time.periodNs = static_cast<std::int64_t>(clock.duration * SPA_NSEC_PER_SEC *
                                              clock.rate.num / clock.rate.denom);
    if (clock.rate.num == 1) {
      time.clock = (std::uint64_t{clock.id} + 1) << 32 | clock.rate.denom;
      time.startFrame = static_cast<std::int64_t>(clock.position);
      time.frames = static_cast<std::int64_t>(clock.duration);
    }
    return time;
  }

  // PipeWire's data thread, real time: no lock, no allocation.
  static void onProcess(void* data) {
    auto* self = static_cast<Capture*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
    if (buffer == nullptr) return;
    self->busy.fetch_add(1, std::memory_order_seq_cst);
    if (self->active.load(std::memory_order_seq_cst)) {
      const spa_data& d = buffer->buffer->datas[0];
      InputBuffer input;
      if (d.data != nullptr && d.chunk != nullptr) {
        const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        input.data = static_cast<const std::uint8_t*>(d.data) + offset;
        input.byteSize = std::min(d.chunk->size, d.maxsize - offset);
        input.channels = 2;
      }
      self->block(std::span<const InputBuffer>(&input, 1), self->cycleTime());
    }
    self->busy.fetch_sub(1, std::memory_order_seq_cst);
    pw_stream_queue_buffer(self->stream, buffer);
  }

  // Lets go of the stream and of our links' proxies; with `server` the links are also removed from
  // the graph (not when the server is gone: there is nobody to ask).
  void release(pw_registry* server) {
    for (const auto& [ports, link] : links) {
      const std::uint32_t bound = pw_proxy_get_bound_id(link.proxy);
      if (server != nullptr && bound != SPA_ID_INVALID) pw_registry_destroy(server, bound);
      pw_proxy_destroy(link.proxy);
    }
    links.clear();
    if (node != nullptr) pw_proxy_destroy(node);
    if (configRegistry != nullptr) pw_proxy_destroy(configRegistry);
    if (configCore != nullptr) pw_core_disconnect(configCore);
    node = nullptr;
    configRegistry = nullptr;
    configCore = nullptr;
    if (stream == nullptr) return;
    spa_hook_remove(&listener);
    // Waits for the data thread to let go of the stream.
    pw_stream_destroy(stream);
    stream = nullptr;
    nodeId = SPA_ID_INVALID;
    position.store(nullptr, std::memory_order_release);
  }
};

PipeWireAudio::PipeWireAudio(PipeWireGraph& graph, Post post) : graph_(graph), post_(std::move(post)) {
  PipeWireGraph::Locked lock(graph_);
  graph_.onChange = [this](bool defaultSinkChanged) { onGraphChange(defaultSinkChanged); };
  graph_.onServer = [this](bool online) { onServer(online); };
}

PipeWireAudio::~PipeWireAudio() {
  std::vector<AudioObjectID> ids;
  {
    PipeWireGraph::Locked lock(graph_);
    graph_.onChange = nullptr;
    graph_.onServer = nullptr;
    for (const auto& [id, capture] : captures_) ids.push_back(id);
  }
  for (const AudioObjectID id : ids) (void)destroyAggregateDevice(id);
}

const GraphNode* PipeWireAudio::sinkNamed(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& [id, node] : graph_.nodes()) {
    if (node.prop(PW_KEY_MEDIA_CLASS) == kSink && node.prop(PW_KEY_NODE_NAME) == name) return &node;
  }
  return nullptr;
}

const GraphNode* PipeWireAudio::sinkById(AudioObjectID device) const {
  const auto found = graph_.nodes().find(device);
  if (found == graph_.nodes().end() || found->second.prop(PW_KEY_MEDIA_CLASS) != kSink) return nullptr;
  return &found->second;
}

std::vector<const GraphNode*> PipeWireAudio::streamsOf(std::int32_t pid) const {
  std::vector<const GraphNode*> streams;
  for (const auto& [id, node] : graph_.nodes()) {
    if (node.process == pid && graph_.playsForApp(node)) streams.push_back(&node);
  }
  return streams;
}

std::vector<AudioObjectID> PipeWireAudio::currentProcessObjects() const {
  std::vector<AudioObjectID> objects;
  for (const auto& [id, node] : graph_.nodes()) {
    const std::optional<std::int32_t> pid = node.process;
    if (!pid || !graph_.playsForApp(node)) continue;
    const AudioObjectID object = kProcessObjectBase + static_cast<AudioObjectID>(*pid);
    if (std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
  }
  return objects;
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudio::processObjectList() {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.connected()) return {kAudioHardwareNotRunningError, {}};
  return {kAudioHardwareNoError, currentProcessObjects()};
}

AudioResult<AudioObjectID> PipeWireAudio::translatePIDToProcessObject(std::int32_t pid) {
  PipeWireGraph::Locked lock(graph_);
  if (pid <= 0 || streamsOf(pid).empty()) return {kAudioHardwareNoError, 0};
  return {kAudioHardwareNoError, kProcessObjectBase + static_cast<AudioObjectID>(pid)};
}

AudioResult<AudioObjectID> PipeWireAudio::defaultOutputDevice() {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.connected()) return {kAudioHardwareNotRunningError, 0};
  const GraphNode* sink = sinkNamed(graph_.defaultSinkName());
  return {kAudioHardwareNoError, sink == nullptr ? 0 : sink->id};
}

AudioResult<std::int32_t> PipeWireAudio::processPID(AudioObjectID process) {
  PipeWireGraph::Locked lock(graph_);
  if (!isProcessObject(process)) return {kAudioHardwareBadObjectError, 0};
  const auto pid = static_cast<std::int32_t>(process - kProcessObjectBase);
  if (streamsOf(pid).empty()) return {kAudioHardwareBadObjectError, 0};
  return {kAudioHardwareNoError, pid};
}

AudioResult<std::uint32_t> PipeWireAudio::processIsRunningOutput(AudioObjectID process) {
  PipeWireGraph::Locked lock(graph_);
  if (!isProcessObject(process)) return {kAudioHardwareBadObjectError, 0};
  const auto streams = streamsOf(static_cast<std::int32_t>(process - kProcessObjectBase));
  if (streams.empty()) return {kAudioHardwareBadObjectError, 0};
  const bool running =
      std::any_of(streams.begin(), streams.end(), [](const GraphNode* n) { return n->running; });
  return {kAudioHardwareNoError, running ? 1u : 0u};
}

AudioResult<std::optional<std::string>> PipeWireAudio::processBundleID(AudioObjectID process) {
  PipeWireGraph::Locked lock(graph_);
  if (!isProcessObject(process)) return {kAudioHardwareBadObjectError, {}};
  const auto streams = streamsOf(static_cast<std::int32_t>(process - kProcessObjectBase));
  if (streams.empty()) return {kAudioHardwareBadObjectError, {}};
  for (const GraphNode* node : streams) {
    std::string appId = node->prop(kPortalAppId);
    if (appId.empty()) appId = graph_.clientProp(*node, kPortalAppId);
    if (!appId.empty()) return {kAudioHardwareNoError, appId};
  }
  return {kAudioHardwareNoError, std::nullopt};
}

AudioResult<std::optional<std::string>> PipeWireAudio::deviceUID(AudioObjectID device) {
  PipeWireGraph::Locked lock(graph_);
  const GraphNode* sink = sinkById(device);
  if (sink == nullptr) return {kAudioHardwareBadObjectError, {}};
  const std::string name = sink->prop(PW_KEY_NODE_NAME);
  return {kAudioHardwareNoError, name.empty() ? std::nullopt : std::optional<std::string>(name)};
}

AudioResult<std::uint32_t> PipeWireAudio::deviceInputStreamCount(AudioObjectID device) {
  PipeWireGraph::Locked lock(graph_);
  if (sinkById(device) == nullptr) return {kAudioHardwareBadObjectError, 0};
  return {kAudioHardwareNoError, 0};
}

AudioResult<double> PipeWireAudio::nominalSampleRate(AudioObjectID device) {
  PipeWireGraph::Locked lock(graph_);
  const GraphNode* sink = nullptr;
  const auto capture = captures_.find(device);
  if (capture != captures_.end()) {
    if (capture->second->rate > 0) return {kAudioHardwareNoError, capture->second->rate};
    sink = sinkNamed(capture->second->mainSink);
  } else {
    sink = sinkById(device);
    if (sink == nullptr) return {kAudioHardwareBadObjectError, 0};
  }
  const std::optional<std::int32_t> rate = sink ? number(sink->prop("audio.rate")) : std::nullopt;
  if (!rate || *rate <= 0) return {kAudioHardwareUnknownPropertyError, 0};
  return {kAudioHardwareNoError, static_cast<double>(*rate)};
}

AudioResult<AudioObjectID> PipeWireAudio::createProcessTap(const TapDescription& description) {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.connected()) return {kAudioHardwareNotRunningError, 0};
  if (!usableTapDescription(description)) return {kAudioHardwareIllegalOperationError, 0};
  Tap tap{description.uuid, {}};
  for (const AudioObjectID process : description.processes) {
    if (!isProcessObject(process)) return {kAudioHardwareBadObjectError, 0};
    tap.pids.push_back(static_cast<std::int32_t>(process - kProcessObjectBase));
  }
  const AudioObjectID id = nextTap_++;
  taps_[id] = std::move(tap);
  return {kAudioHardwareNoError, id};
}

OSStatus PipeWireAudio::setTapDescription(AudioObjectID tap, const TapDescription& description) {
  PipeWireGraph::Locked lock(graph_);
  const auto found = taps_.find(tap);
  if (found == taps_.end()) return kAudioHardwareBadObjectError;
  if (!usableTapDescription(description) || description.uuid != found->second.uuid) {
    return kAudioHardwareIllegalOperationError;
  }
  std::vector<std::int32_t> pids;
  for (const AudioObjectID process : description.processes) {
    if (!isProcessObject(process)) return kAudioHardwareBadObjectError;
    pids.push_back(static_cast<std::int32_t>(process - kProcessObjectBase));
  }
  found->second.pids = std::move(pids);
  for (auto& [id, capture] : captures_) {
    if (capture->tap == tap) relink(*capture);
  }
  return kAudioHardwareNoError;
}

AudioResult<StreamFormat> PipeWireAudio::tapFormat(AudioObjectID tap) {
  PipeWireGraph::Locked lock(graph_);
  if (!taps_.contains(tap)) return {kAudioHardwareBadObjectError, {}};
  const GraphNode* sink = sinkNamed(graph_.defaultSinkName());
  const std::optional<std::int32_t> rate = sink ? number(sink->prop("audio.rate")) : std::nullopt;
  return {kAudioHardwareNoError,
          floatTapFormat(rate && *rate > 0 ? *rate : kDefaultGraphRate, 2, true)};
}

OSStatus PipeWireAudio::destroyProcessTap(AudioObjectID tap) {
  PipeWireGraph::Locked lock(graph_);
  if (taps_.erase(tap) == 0) return kAudioHardwareBadObjectError;
  for (auto& [id, capture] : captures_) {
    if (capture->tap == tap) relink(*capture);  // its links go with the tap
  }
  return kAudioHardwareNoError;
}

AudioResult<AudioObjectID> PipeWireAudio::createAggregateDevice(
    const AggregateDescription& description) {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.online()) return {kAudioHardwareNotRunningError, 0};
  if (description.taps.size() != 1 ||
      (!description.mainSubDevice.empty() && sinkNamed(description.mainSubDevice) == nullptr)) {
    return {kAudioHardwareBadObjectError, 0};
  }
  AudioObjectID tap = 0;
  for (const auto& [id, t] : taps_) {
    if (t.uuid == description.taps.front().uid) tap = id;
  }
  if (tap == 0) return {kAudioHardwareBadObjectError, 0};

  auto capture = std::make_unique<Capture>();
  capture->owner = this;
  capture->id = nextAggregate_++;
  capture->tap = tap;
  capture->mainSink = description.mainSubDevice;
  // Never connected by the session manager (our links are the only ones), and scheduled even
  // while the app is silent or gone, so that the session keeps its rhythm and its level reports.
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
      PW_KEY_NODE_NAME, "zavro-live-tap", PW_KEY_NODE_DESCRIPTION, description.name.c_str(),
      PW_KEY_MEDIA_NAME, description.name.c_str(), PW_KEY_NODE_AUTOCONNECT, "false",
      PW_KEY_NODE_DONT_RECONNECT, "true", PW_KEY_NODE_ALWAYS_PROCESS, "true",
      PW_KEY_NODE_WANT_DRIVER, "true", "zavro.live.aggregate", description.uid.c_str(), nullptr);
  capture->stream = pw_stream_new(graph_.core(), "zavro-live-tap", props);
  if (capture->stream == nullptr) return {kAudioHardwareIllegalOperationError, 0};
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = Capture::onStateChanged;
    e.param_changed = Capture::onParamChanged;
    e.io_changed = Capture::onIoChanged;
    e.process = Capture::onProcess;
    return e;
  }();
  pw_stream_add_listener(capture->stream, &capture->listener, &events, capture.get());

  std::uint8_t podBuffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
  spa_audio_info_raw raw{};
  raw.format = SPA_AUDIO_FORMAT_F32;
  raw.channels = 2;
  raw.position[0] = SPA_AUDIO_CHANNEL_FL;
  raw.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &raw)};
  const int connected = pw_stream_connect(
      capture->stream, PW_DIRECTION_INPUT, PW_ID_ANY,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
  if (connected < 0) {
    spa_hook_remove(&capture->listener);
    pw_stream_destroy(capture->stream);
    return {kAudioHardwareIllegalOperationError, 0};
  }
  const AudioObjectID id = capture->id;
  captures_[id] = std::move(capture);
  return {kAudioHardwareNoError, id};
}

OSStatus PipeWireAudio::destroyAggregateDevice(AudioObjectID device) {
  std::unique_ptr<Capture> capture;
  {
    PipeWireGraph::Locked lock(graph_);
    const auto found = captures_.find(device);
    if (found == captures_.end()) return kAudioHardwareBadObjectError;
    capture = std::move(found->second);
    captures_.erase(found);
    capture->active.store(false, std::memory_order_seq_cst);
    capture->release(graph_.online() ? graph_.registry() : nullptr);
  }
  while (capture->busy.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  return kAudioHardwareNoError;
}

AudioResult<IOProcID> PipeWireAudio::createIOProc(AudioObjectID device, IOBlock block) {
  PipeWireGraph::Locked lock(graph_);
  const auto found = captures_.find(device);
  if (found == captures_.end()) return {kAudioHardwareBadObjectError, 0};
  Capture& capture = *found->second;
  if (capture.proc || !block) return {kAudioHardwareIllegalOperationError, 0};
  capture.block = std::move(block);
  capture.proc = static_cast<IOProcID>(device);
  return {kAudioHardwareNoError, *capture.proc};
}

OSStatus PipeWireAudio::destroyIOProc(AudioObjectID device, IOProcID proc) {
  PipeWireGraph::Locked lock(graph_);
  const auto found = captures_.find(device);
  if (found == captures_.end()) return kAudioHardwareBadObjectError;
  Capture& capture = *found->second;
  if (capture.proc != proc) return kAudioHardwareBadObjectError;
  if (capture.active.load(std::memory_order_seq_cst)) return kAudioHardwareIllegalOperationError;
  capture.proc.reset();
  capture.block = nullptr;
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::startDevice(AudioObjectID device, IOProcID proc) {
  PipeWireGraph::Locked lock(graph_);
  const auto found = captures_.find(device);
  if (found == captures_.end()) return kAudioHardwareBadObjectError;
  if (found->second->proc != proc) return kAudioHardwareBadObjectError;
  found->second->active.store(true, std::memory_order_seq_cst);
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::stopDevice(AudioObjectID device, IOProcID proc) {
  Capture* capture = nullptr;
  {
    PipeWireGraph::Locked lock(graph_);
    const auto found = captures_.find(device);
    if (found == captures_.end()) return kAudioHardwareBadObjectError;
    if (found->second->proc != proc) return kAudioHardwareBadObjectError;
    capture = found->second.get();
    capture->active.store(false, std::memory_order_seq_cst);
  }
  // A callback that raised `busy` before `active` fell may still be in the block: wait it out.
  // Every later one sees `active` false. (The session never destroys the device meanwhile.)
  while (capture->busy.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::setMainSubDevice(AudioObjectID aggregate, const std::string& deviceUID) {
  PipeWireGraph::Locked lock(graph_);
  const auto found = captures_.find(aggregate);
  if (found == captures_.end()) return kAudioHardwareBadObjectError;
  if (found->second->stream == nullptr) return kAudioHardwareNotRunningError;
  if (!deviceUID.empty() && sinkNamed(deviceUID) == nullptr) return kAudioHardwareBadObjectError;
  // The stream is linked to the apps' ports, not to the sink: nothing in the graph changes.
  found->second->mainSink = deviceUID;
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::addDefaultOutputDeviceListener(PropertyListener listener) {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.connected()) return kAudioHardwareNotRunningError;
  defaultListeners_.push_back(std::move(listener));
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::addServerListener(ServerListener listener) {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.connected()) return kAudioHardwareNotRunningError;
  serverListeners_.push_back(std::move(listener));
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::addProcessObjectListListener(PropertyListener listener) {
  PipeWireGraph::Locked lock(graph_);
  if (!graph_.connected()) return kAudioHardwareNotRunningError;
  processListListeners_.push_back(std::move(listener));
  return kAudioHardwareNoError;
}

OSStatus PipeWireAudio::addNominalSampleRateListener(AudioObjectID device,
                                                     PropertyListener listener) {
  PipeWireGraph::Locked lock(graph_);
  const auto found = captures_.find(device);
  if (found != captures_.end()) {
    found->second->rateListeners.push_back(std::move(listener));
    return kAudioHardwareNoError;
  }
  // A sink's rate is fixed by its configuration: accepted, never fires.
  return sinkById(device) != nullptr ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

std::set<std::pair<std::uint32_t, std::uint32_t>> PipeWireAudio::wantedLinks(
    const Capture& capture) const {
  std::set<std::pair<std::uint32_t, std::uint32_t>> wanted;
  std::uint32_t left = SPA_ID_INVALID;
  std::uint32_t right = SPA_ID_INVALID;
  for (const auto& [id, port] : graph_.ports()) {
    if (port.node != capture.nodeId || port.output) continue;
    if (port.channel == "FL") left = id;
    if (port.channel == "FR") right = id;
  }
  const auto tap = taps_.find(capture.tap);
  if (tap == taps_.end() || left == SPA_ID_INVALID || right == SPA_ID_INVALID) return wanted;
  for (const std::int32_t pid : tap->second.pids) {
    for (const GraphNode* node : streamsOf(pid)) {
      std::vector<const GraphPort*> outputs;
      for (const auto& [id, port] : graph_.ports()) {
        if (port.node == node->id && port.output && !port.monitor && port.audio) outputs.push_back(&port);
      }
      // A JACK client's ports carry no position: their order says which is which.
      const bool jack = PipeWireGraph::isJackClient(*node);
      if (jack) {
        std::stable_sort(outputs.begin(), outputs.end(),
                         [](const GraphPort* a, const GraphPort* b) { return a->index < b->index; });
      }
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        const PortSides sides = jack ? jackSides(i, outputs.size()) : captureSides(outputs[i]->channel);
        if (sides.left) wanted.insert({outputs[i]->id, left});
        if (sides.right) wanted.insert({outputs[i]->id, right});
      }
    }
  }
  return wanted;
}

void PipeWireAudio::configurePorts(Capture& capture) {
  // A session manager gives a stream its ports; without one nobody would, and the stream would
  // have nothing to link to. We then ask for what it would have asked for: one float input port
  // per channel. Only once the graph shows the node: the server takes a bind of it before then
  // as of no node.
  if (capture.node != nullptr || capture.nodeId == SPA_ID_INVALID ||
      !graph_.nodes().contains(capture.nodeId) || graph_.sessionManaged()) {
    return;
  }
  // Ports it has already (a session manager gave them before it went) stay as they are.
  for (const auto& [id, port] : graph_.ports()) {
    if (port.node == capture.nodeId && !port.output) return;
  }
  if (capture.configCore == nullptr) {
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, "zavro-live-tap", nullptr);
    capture.configCore = pw_context_connect(pw_core_get_context(graph_.core()), props, 0);
    if (capture.configCore == nullptr) return;
    capture.configRegistry = reinterpret_cast<pw_proxy*>(
        pw_core_get_registry(capture.configCore, PW_VERSION_REGISTRY, 0));
    if (capture.configRegistry == nullptr) return;
  }
  capture.node = static_cast<pw_proxy*>(
      pw_registry_bind(reinterpret_cast<pw_registry*>(capture.configRegistry), capture.nodeId,
                       PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (capture.node == nullptr) return;
  std::uint8_t formatBuffer[512];
  spa_pod_builder formatBuilder = SPA_POD_BUILDER_INIT(formatBuffer, sizeof formatBuffer);
  spa_audio_info_raw raw{};
  raw.format = SPA_AUDIO_FORMAT_F32P;
  // The adapter wants a rate, as a session manager gives one; the graph's own still decides.
  raw.rate = static_cast<std::uint32_t>(kDefaultGraphRate);
  raw.channels = 2;
  raw.position[0] = SPA_AUDIO_CHANNEL_FL;
  raw.position[1] = SPA_AUDIO_CHANNEL_FR;
  spa_pod* format = spa_format_audio_raw_build(&formatBuilder, SPA_PARAM_Format, &raw);
  std::uint8_t configBuffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(configBuffer, sizeof configBuffer);
  auto* config = static_cast<spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamPortConfig, SPA_PARAM_PortConfig,
      SPA_PARAM_PORT_CONFIG_direction, SPA_POD_Id(SPA_DIRECTION_INPUT),
      SPA_PARAM_PORT_CONFIG_mode, SPA_POD_Id(SPA_PARAM_PORT_CONFIG_MODE_dsp),
      SPA_PARAM_PORT_CONFIG_format, SPA_POD_Pod(format)));
  pw_node_set_param(reinterpret_cast<pw_node*>(capture.node), SPA_PARAM_PortConfig, 0, config);
}

void PipeWireAudio::relink(Capture& capture) {
  if (capture.nodeId == SPA_ID_INVALID || capture.stream == nullptr) return;
  const std::set<std::pair<std::uint32_t, std::uint32_t>> wanted = wantedLinks(capture);
  // Our links in the graph, by their ports (the graph may show a link before its proxy knows its
  // id).
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> shown;
  for (const auto& [id, link] : graph_.links()) {
    if (capture.links.contains({link.outputPort, link.inputPort})) {
      shown[{link.outputPort, link.inputPort}] = id;
    }
  }
  for (auto link = capture.links.begin(); link != capture.links.end();) {
    const auto inGraph = shown.find(link->first);
    if (inGraph != shown.end()) link->second.seen = true;
    // Shown once and gone since: someone else removed it (it is made again below when wanted).
    const bool removed = link->second.seen && inGraph == shown.end();
    if (wanted.contains(link->first) && !removed) {
      ++link;
      continue;
    }
    // A link whose port went away went with it; only a live one needs removing.
    if (inGraph != shown.end() && graph_.ports().contains(link->first.first)) {
      pw_registry_destroy(graph_.registry(), inGraph->second);
    }
    pw_proxy_destroy(link->second.proxy);
    link = capture.links.erase(link);
  }
  for (const auto& ports : wanted) {
    if (!capture.links.contains(ports)) this->link(capture, ports.first, ports.second);
  }
}

void PipeWireAudio::link(Capture& capture, std::uint32_t outputPort, std::uint32_t inputPort) {
  pw_properties* props = pw_properties_new(nullptr, nullptr);
  pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", graph_.ports().at(outputPort).node);
  pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", outputPort);
  pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", capture.nodeId);
  pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", inputPort);
  pw_properties_set(props, PW_KEY_OBJECT_LINGER, "false");
  auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(
      graph_.core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
  pw_properties_free(props);
  if (proxy != nullptr) capture.links[{outputPort, inputPort}] = {proxy, false};
}

void PipeWireAudio::onGraphChange(bool defaultSinkChanged) {
  for (auto& [id, capture] : captures_) {
    configurePorts(*capture);
    relink(*capture);
  }
  // A stream whose process the graph has just worked out makes a new process object: said at
  // once, so a capture can follow a new helper before its next look.
  const std::vector<AudioObjectID> current = currentProcessObjects();
  std::set<AudioObjectID> objects(current.begin(), current.end());
  if (objects != processObjects_) {
    processObjects_ = std::move(objects);
    for (const PropertyListener& listener : processListListeners_) post_(listener);
  }
  if (defaultSinkChanged) {
    for (const PropertyListener& listener : defaultListeners_) post_(listener);
  }
}

void PipeWireAudio::onServer(bool online) {
  // Gone: the streams and links of every capture went with the server; let go of them now, while
  // the old connection's objects still exist. The aggregates stay until the session destroys them.
  if (!online) {
    for (auto& [id, capture] : captures_) capture->release(nullptr);
  }
  const ServerEvent event = online ? ServerEvent::restarted : ServerEvent::stopped;
  for (const ServerListener& listener : serverListeners_) post_([listener, event] { listener(event); });
}

void PipeWireAudio::rateChanged(Capture& capture) {
  for (const PropertyListener& listener : capture.rateListeners) post_(listener);
}

}  // namespace zavro::livetap::linuxdesktop
