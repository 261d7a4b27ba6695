#include "live-tap/platform/linux/PipeWireGraph.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/utils/dict.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/Json.h"
#include "live-tap/platform/linux/SocketPeers.h"
#include "live-tap/platform/linux/StreamOwner.h"

namespace zavro::livetap::linuxdesktop {

std::string GraphNode::prop(const std::string& key) const {
  const auto found = props.find(key);
  return found == props.end() ? std::string() : found->second;
}

namespace {

constexpr const char* kStreamOutput = "Stream/Output/Audio";
// A server that went away is tried again this often.
constexpr long kRetryNanoseconds = 250'000'000;

std::optional<std::int32_t> positive(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value <= 0 || value > 0x7fffffff) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string field(const std::map<std::string, std::string>& props, const char* key) {
  const auto found = props.find(key);
  return found == props.end() ? std::string() : found->second;
}

}  // namespace

bool PipeWireGraph::isJackClient(const GraphNode& node) {
  return node.prop(PW_KEY_MEDIA_CLASS).empty() && node.prop(PW_KEY_CLIENT_API) == "jack";
}

bool PipeWireGraph::playsForApp(const GraphNode& node) const {
  if (node.prop(PW_KEY_MEDIA_CLASS) == kStreamOutput) return true;
  if (!isJackClient(node)) return false;
  for (const auto& [id, port] : ports_) {
    if (port.node == node.id && port.output && port.audio) return true;
  }
  return false;
}

std::string PipeWireGraph::clientProp(const GraphNode& node, const char* key) const {
  const std::optional<std::int32_t> clientId = positive(node.prop(PW_KEY_CLIENT_ID));
  const auto client = clientId ? clients_.find(static_cast<std::uint32_t>(*clientId)) : clients_.end();
  return client == clients_.end() ? std::string() : field(client->second.props, key);
}

std::string sinkNameFromMetadata(const char* value) {
  if (value == nullptr) return {};
  const Json parsed = Json::parse(value, nullptr, false);
  if (!parsed.is_object()) return {};
  return StringField(parsed, "name");
}

namespace {

void copyDict(const spa_dict* dict, std::map<std::string, std::string>& into) {
  if (dict == nullptr) return;
  const spa_dict_item* item;
  spa_dict_for_each(item, dict) {
    if (item->key != nullptr && item->value != nullptr) into[item->key] = item->value;
  }
}

const char* lookup(const spa_dict* dict, const char* key) {
  return dict == nullptr ? nullptr : spa_dict_lookup(dict, key);
}

std::uint32_t idField(const spa_dict* props, const char* key) {
  const char* text = lookup(props, key);
  return text == nullptr ? 0 : static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

}  // namespace

struct PipeWireGraph::Impl {
  struct BoundProxy {
    Impl* impl = nullptr;
    std::uint32_t id = 0;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
  };
  // Where the reading of a new connection stands: the first sync brings the globals (and binds
  // the nodes, clients and metadata), the second their info and the metadata's properties.
  enum class Reading { none, waited, globals, infos };

  PipeWireGraph& graph;
  spa_hook coreListener{};
  spa_hook registryListener{};
  pw_proxy* metadata = nullptr;
  std::uint32_t metadataId = 0;
  spa_hook metadataListener{};
  std::map<std::uint32_t, std::unique_ptr<BoundProxy>> bound;
  spa_source* retry = nullptr;
  Reading reading = Reading::none;
  int pendingSeq = -1;
  bool done = false;
  bool failed = false;

  explicit Impl(PipeWireGraph& g) : graph(g) {}

  void changed(bool sinkChanged) {
    if (graph.onChange) graph.onChange(sinkChanged && graph.online_);
  }

  static void onCoreDone(void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<Impl*>(data);
    if (id != PW_ID_CORE || seq != self->pendingSeq) return;
    switch (self->reading) {
      case Reading::waited:
        self->done = true;
        pw_thread_loop_signal(self->graph.loop_, false);
        break;
      case Reading::globals:
        self->reading = Reading::infos;
        self->pendingSeq = pw_core_sync(self->graph.core_, PW_ID_CORE, 0);
        break;
      case Reading::infos:
        self->reading = Reading::none;
        self->graph.online_ = true;
        if (self->graph.onServer) self->graph.onServer(true);
        self->changed(false);
        break;
      case Reading::none:
        break;
    }
  }

  static void onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
    auto* self = static_cast<Impl*>(data);
    // The connection itself broke (the server went away): waits end, and the connection is
    // dropped and tried again from the loop, outside this callback of the core's own.
    if (id != PW_ID_CORE || res != -EPIPE || self->failed) return;
    self->failed = true;
    pw_thread_loop_signal(self->graph.loop_, false);
    if (self->graph.connected_) self->retryIn(1);
  }

  void retryIn(long nanoseconds) {
    timespec value{0, nanoseconds};
    timespec interval{0, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(graph.loop_), retry, &value, &interval, false);
  }

  static void onRetry(void* data, std::uint64_t) {
    auto* self = static_cast<Impl*>(data);
    if (self->graph.core_ != nullptr) self->drop();
    if (!self->open()) self->retryIn(kRetryNanoseconds);
  }

  // Lets go of a broken connection: whoever made things on it first, then every proxy, then the
  // picture.
  void drop() {
    const bool wasOnline = graph.online_;
    graph.online_ = false;
    if (wasOnline && graph.onServer) graph.onServer(false);
    for (auto& [id, record] : bound) {
      spa_hook_remove(&record->listener);
      pw_proxy_destroy(record->proxy);
    }
    bound.clear();
    forgetMetadata();
    if (graph.registry_ != nullptr) {
      spa_hook_remove(&registryListener);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(graph.registry_));
      graph.registry_ = nullptr;
    }
    if (graph.core_ != nullptr) {
      spa_hook_remove(&coreListener);
      pw_core_disconnect(graph.core_);
      graph.core_ = nullptr;
    }
    graph.nodes_.clear();
    graph.ports_.clear();
    graph.links_.clear();
    graph.clients_.clear();
    reading = Reading::none;
    changed(false);
  }

  // A new connection with its listeners; its reading runs on from the loop (`onCoreDone`).
  bool open() {
    graph.core_ = pw_context_connect(graph.context_, nullptr, 0);
    if (graph.core_ == nullptr) return false;
    failed = false;
    static const pw_core_events coreEvents = [] {
      pw_core_events e{};
      e.version = PW_VERSION_CORE_EVENTS;
      e.done = onCoreDone;
      e.error = onCoreError;
      return e;
    }();
    pw_core_add_listener(graph.core_, &coreListener, &coreEvents, this);
    graph.registry_ = pw_core_get_registry(graph.core_, PW_VERSION_REGISTRY, 0);
    if (graph.registry_ == nullptr) return true;  // the core's error brings the next try
    static const pw_registry_events registryEvents = [] {
      pw_registry_events e{};
      e.version = PW_VERSION_REGISTRY_EVENTS;
      e.global = onGlobal;
      e.global_remove = onGlobalRemove;
      return e;
    }();
    pw_registry_add_listener(graph.registry_, &registryListener, &registryEvents, this);
    if (graph.connected_) {
      reading = Reading::globals;
      pendingSeq = pw_core_sync(graph.core_, PW_ID_CORE, 0);
    }
    return true;
  }

  // Works out the process `node` plays for, or `client` is (StreamOwner.h).
  static StreamClaims claimsOf(const std::map<std::string, std::string>& client) {
    StreamClaims claims;
    claims.declared = positive(field(client, PW_KEY_APP_PROCESS_ID));
    claims.seen = positive(field(client, PW_KEY_SEC_PID));
    claims.relayed = field(client, PW_KEY_CLIENT_API) == "pipewire-pulse";
    claims.binary = field(client, PW_KEY_APP_PROCESS_BINARY);
    return claims;
  }

  // A relayed app's stream is its client's: whatever else the stream declares counts for nothing.
  void attribute(GraphNode& node) {
    const std::optional<std::int32_t> clientId = positive(node.prop(PW_KEY_CLIENT_ID));
    const auto client = clientId ? graph.clients_.find(static_cast<std::uint32_t>(*clientId))
                                 : graph.clients_.end();
    StreamClaims claims;
    if (client != graph.clients_.end()) claims = claimsOf(client->second.props);
    const bool relayed = claims.relayed || node.prop(PW_KEY_CLIENT_API) == "pipewire-pulse";
    if (relayed && !(claims.seen && claims.declared == claims.seen)) {
      // Until its client is known, nobody's.
      node.process = client != graph.clients_.end() ? client->second.process : std::nullopt;
      return;
    }
    if (const auto declared = positive(node.prop(PW_KEY_APP_PROCESS_ID))) claims.declared = declared;
    node.process = streamOwner(claims);
  }

  // Every relayed client's process, from what the kernel says of the connections to its relay
  // (all at once: one client's claim can decide another's), and their streams'.
  void attributeRelayed() {
    std::map<std::int32_t, std::vector<GraphClient*>> byRelay;
    for (auto& [id, client] : graph.clients_) {
      const StreamClaims claims = claimsOf(client.props);
      if (claims.relayed && claims.seen) byRelay[*claims.seen].push_back(&client);
    }
    for (auto& [relay, clients] : byRelay) {
      std::vector<StreamClaims> claims;
      for (const GraphClient* client : clients) claims.push_back(claimsOf(client->props));
      const std::vector<RelayPeer> peers = relayPeers(relay).value_or(std::vector<RelayPeer>{});
      const std::vector<std::optional<std::int32_t>> owners = relayedOwners(claims, peers);
      for (std::size_t i = 0; i < clients.size(); ++i) clients[i]->process = owners[i];
    }
    for (auto& [id, node] : graph.nodes_) {
      const std::optional<std::int32_t> clientId = positive(node.prop(PW_KEY_CLIENT_ID));
      const auto client = clientId ? graph.clients_.find(static_cast<std::uint32_t>(*clientId))
                                   : graph.clients_.end();
      if (client != graph.clients_.end() && claimsOf(client->second.props).relayed) attribute(node);
    }
  }

  void attribute(GraphClient& client) {
    const StreamClaims claims = claimsOf(client.props);
    if (claims.relayed && claims.seen) return attributeRelayed();
    client.process = streamOwner(claims);
  }

  static void onNodeInfo(void* data, const pw_node_info* info) {
    auto* record = static_cast<BoundProxy*>(data);
    PipeWireGraph& graph = record->impl->graph;
    const auto found = graph.nodes_.find(record->id);
    if (found == graph.nodes_.end()) return;
    if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0) {
      copyDict(info->props, found->second.props);
      record->impl->attribute(found->second);
    }
    if ((info->change_mask & PW_NODE_CHANGE_MASK_STATE) != 0) {
      found->second.running = info->state == PW_NODE_STATE_RUNNING;
    }
    record->impl->changed(false);
  }

  static void onClientInfo(void* data, const pw_client_info* info) {
    auto* record = static_cast<BoundProxy*>(data);
    PipeWireGraph& graph = record->impl->graph;
    const auto found = graph.clients_.find(record->id);
    if (found == graph.clients_.end()) return;
    if ((info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) != 0) {
      copyDict(info->props, found->second.props);
      record->impl->attribute(found->second);
      for (auto& [id, node] : graph.nodes_) {
        if (positive(node.prop(PW_KEY_CLIENT_ID)) == static_cast<std::int32_t>(record->id)) {
          record->impl->attribute(node);
        }
      }
    }
    record->impl->changed(false);
  }

  static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char*,
                                const char* value) {
    auto* self = static_cast<Impl*>(data);
    if (subject != PW_ID_CORE) return 0;
    // A null key clears everything. A sink that nothing names any more (a session manager going
    // away clears its keys) leaves the last one in place: there is always a default somewhere.
    if (key == nullptr || std::strcmp(key, "default.audio.sink") == 0) {
      const std::string name = sinkNameFromMetadata(key == nullptr ? nullptr : value);
      if (name.empty()) return 0;
      const bool changed = name != self->graph.defaultSink_;
      self->graph.defaultSink_ = name;
      self->changed(changed);
    }
    return 0;
  }

  // A new global: each kind the picture keeps has a step of its own.
  static void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type,
                       std::uint32_t, const spa_dict* props) {
    auto* self = static_cast<Impl*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
      self->addNode(id, props);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
      self->addPort(id, props);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
      self->addLink(id, props);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
      self->addClient(id, props);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
      self->watchMetadata(id, props);
    }
  }

  // The registry shows a node's few properties only; the process id and application name come
  // with the node's own info, so the node is bound for it.
  void addNode(std::uint32_t id, const spa_dict* props) {
    GraphNode node;
    node.id = id;
    copyDict(props, node.props);
    attribute(node);
    graph.nodes_[id] = std::move(node);
    static const pw_node_events events = [] {
      pw_node_events e{};
      e.version = PW_VERSION_NODE_EVENTS;
      e.info = onNodeInfo;
      return e;
    }();
    bindForInfo(id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &events);
    changed(false);
  }

  void addPort(std::uint32_t id, const spa_dict* props) {
    const char* node = lookup(props, PW_KEY_NODE_ID);
    if (node == nullptr) return;
    const char* direction = lookup(props, PW_KEY_PORT_DIRECTION);
    const char* channel = lookup(props, PW_KEY_AUDIO_CHANNEL);
    const char* monitor = lookup(props, PW_KEY_PORT_MONITOR);
    const char* dsp = lookup(props, PW_KEY_FORMAT_DSP);
    const char* index = lookup(props, PW_KEY_PORT_ID);
    GraphPort port;
    port.id = id;
    port.node = static_cast<std::uint32_t>(std::strtoul(node, nullptr, 10));
    port.output = direction != nullptr && std::strcmp(direction, "out") == 0;
    port.monitor = monitor != nullptr && std::strcmp(monitor, "true") == 0;
    port.channel = channel == nullptr ? "" : channel;
    port.audio = !port.channel.empty() || (dsp != nullptr && std::strstr(dsp, "audio") != nullptr);
    port.index = index == nullptr ? -1 : std::atoi(index);
    graph.ports_[id] = port;
    changed(false);
  }

  void addLink(std::uint32_t id, const spa_dict* props) {
    GraphLink link;
    link.id = id;
    link.outputPort = idField(props, PW_KEY_LINK_OUTPUT_PORT);
    link.inputPort = idField(props, PW_KEY_LINK_INPUT_PORT);
    graph.links_[id] = link;
    changed(false);
  }

  // A native client's streams carry no process id of their own: the client's info has it.
  void addClient(std::uint32_t id, const spa_dict* props) {
    GraphClient client;
    client.id = id;
    copyDict(props, client.props);
    attribute(client);
    graph.clients_[id] = std::move(client);
    static const pw_client_events events = [] {
      pw_client_events e{};
      e.version = PW_VERSION_CLIENT_EVENTS;
      e.info = onClientInfo;
      return e;
    }();
    bindForInfo(id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, &events);
    changed(false);
  }

  // The "default" metadata, for the default sink: the one there is, or the newest after it went.
  void watchMetadata(std::uint32_t id, const spa_dict* props) {
    const char* name = lookup(props, PW_KEY_METADATA_NAME);
    if (name == nullptr || std::strcmp(name, "default") != 0) return;
    forgetMetadata();
    metadata = static_cast<pw_proxy*>(
        pw_registry_bind(graph.registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (metadata == nullptr) return;
    metadataId = id;
    graph.sessionManaged_ = true;
    static const pw_metadata_events events = [] {
      pw_metadata_events e{};
      e.version = PW_VERSION_METADATA_EVENTS;
      e.property = onMetadataProperty;
      return e;
    }();
    pw_proxy_add_object_listener(metadata, &metadataListener, &events, this);
  }

  void forgetMetadata() {
    if (metadata == nullptr) return;
    spa_hook_remove(&metadataListener);
    pw_proxy_destroy(metadata);
    metadata = nullptr;
    metadataId = 0;
    graph.sessionManaged_ = false;
  }

  // Binds the global `id` and listens to its info with `events`, whose callbacks get the record.
  void bindForInfo(std::uint32_t id, const char* type, std::uint32_t version, const void* events) {
    auto record = std::make_unique<BoundProxy>();
    record->impl = this;
    record->id = id;
    record->proxy = static_cast<pw_proxy*>(pw_registry_bind(graph.registry_, id, type, version, 0));
    if (record->proxy == nullptr) return;
    pw_proxy_add_object_listener(record->proxy, &record->listener, events, record.get());
    bound[id] = std::move(record);
  }

  static void onGlobalRemove(void* data, std::uint32_t id) {
    auto* self = static_cast<Impl*>(data);
    PipeWireGraph& graph = self->graph;
    const auto record = self->bound.find(id);
    if (record != self->bound.end()) {
      spa_hook_remove(&record->second->listener);
      pw_proxy_destroy(record->second->proxy);
      self->bound.erase(record);
    }
    if (self->metadata != nullptr && id == self->metadataId) self->forgetMetadata();
    const auto client = graph.clients_.find(id);
    const bool relayed = client != graph.clients_.end() && claimsOf(client->second.props).relayed;
    const bool known = graph.nodes_.erase(id) + graph.ports_.erase(id) + graph.links_.erase(id) +
                           graph.clients_.erase(id) > 0;
    // A relayed client gone may leave another one's claim standing alone.
    if (relayed) self->attributeRelayed();
    if (known) self->changed(false);
  }
};

PipeWireGraph::Locked::Locked(const PipeWireGraph& graph) : graph_(graph) {
  if (graph_.loop_ != nullptr) pw_thread_loop_lock(graph_.loop_);
}

PipeWireGraph::Locked::~Locked() {
  if (graph_.loop_ != nullptr) pw_thread_loop_unlock(graph_.loop_);
}

PipeWireGraph::PipeWireGraph() : impl_(std::make_unique<Impl>(*this)) {}

PipeWireGraph::~PipeWireGraph() {
  if (loop_ == nullptr) return;
  pw_thread_loop_stop(loop_);
  onServer = nullptr;
  onChange = nullptr;
  online_ = false;
  impl_->drop();
  if (impl_->retry != nullptr) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), impl_->retry);
  if (context_ != nullptr) pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

bool PipeWireGraph::roundTrip(int timeoutSeconds) {
  if (core_ == nullptr || impl_->failed) return false;
  impl_->done = false;
  impl_->reading = Impl::Reading::waited;
  impl_->pendingSeq = pw_core_sync(core_, PW_ID_CORE, 0);
  while (!impl_->done && !impl_->failed) {
    if (pw_thread_loop_timed_wait(loop_, timeoutSeconds) != 0) return false;
  }
  impl_->reading = Impl::Reading::none;
  return impl_->done;
}

bool PipeWireGraph::connect(int timeoutSeconds) {
  pw_init(nullptr, nullptr);
  loop_ = pw_thread_loop_new("zavro-pipewire", nullptr);
  if (loop_ == nullptr) return false;
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (context_ == nullptr) return false;
  impl_->retry = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), Impl::onRetry, impl_.get());
  if (impl_->retry == nullptr) return false;
  if (pw_thread_loop_start(loop_) != 0) return false;

  Locked lock(*this);
  if (!impl_->open()) return false;
  // The first trip brings the globals (and binds the nodes and the metadata), the second their
  // info and the metadata's properties.
  connected_ = roundTrip(timeoutSeconds) && roundTrip(timeoutSeconds);
  online_ = connected_;
  return connected_;
}

}  // namespace zavro::livetap::linuxdesktop
