#include "live-tap/platform/linux/PipeWireGraph.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/utils/dict.h>

#include <cstdlib>
#include <cstring>

#include "common/Json.h"

namespace zavro::livetap::linuxdesktop {

std::string GraphNode::prop(const std::string& key) const {
  const auto found = props.find(key);
  return found == props.end() ? std::string() : found->second;
}

namespace {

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

std::optional<std::int32_t> PipeWireGraph::processOf(const GraphNode& node) const {
  if (const auto pid = positive(node.prop(PW_KEY_APP_PROCESS_ID))) return pid;
  const std::optional<std::int32_t> clientId = positive(node.prop(PW_KEY_CLIENT_ID));
  const auto client = clientId ? clients_.find(static_cast<std::uint32_t>(*clientId)) : clients_.end();
  if (client == clients_.end()) return std::nullopt;
  return processOf(client->second);
}

std::optional<std::int32_t> PipeWireGraph::processOf(const GraphClient& client) const {
  if (const auto pid = positive(field(client.props, PW_KEY_APP_PROCESS_ID))) return pid;
  return positive(field(client.props, PW_KEY_SEC_PID));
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

}  // namespace

struct PipeWireGraph::Impl {
  struct BoundProxy {
    Impl* impl = nullptr;
    std::uint32_t id = 0;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
  };

  PipeWireGraph& graph;
  spa_hook coreListener{};
  spa_hook registryListener{};
  pw_proxy* metadata = nullptr;
  spa_hook metadataListener{};
  std::map<std::uint32_t, std::unique_ptr<BoundProxy>> bound;
  int pendingSeq = -1;
  bool done = false;
  bool failed = false;

  explicit Impl(PipeWireGraph& g) : graph(g) {}

  void changed(bool sinkChanged) {
    if (graph.onChange) graph.onChange(sinkChanged);
  }

  static void onCoreDone(void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<Impl*>(data);
    if (id == PW_ID_CORE && seq == self->pendingSeq) {
      self->done = true;
      pw_thread_loop_signal(self->graph.loop_, false);
    }
  }

  static void onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
    auto* self = static_cast<Impl*>(data);
    // The connection itself broke (the server went away): waits end, the picture stays as it was.
    if (id == PW_ID_CORE && res == -EPIPE) {
      self->failed = true;
      pw_thread_loop_signal(self->graph.loop_, false);
    }
  }

  static void onNodeInfo(void* data, const pw_node_info* info) {
    auto* node = static_cast<BoundProxy*>(data);
    PipeWireGraph& graph = node->impl->graph;
    const auto found = graph.nodes_.find(node->id);
    if (found == graph.nodes_.end()) return;
    if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) != 0) copyDict(info->props, found->second.props);
    if ((info->change_mask & PW_NODE_CHANGE_MASK_STATE) != 0) {
      found->second.running = info->state == PW_NODE_STATE_RUNNING;
    }
    node->impl->changed(false);
  }

  static void onClientInfo(void* data, const pw_client_info* info) {
    auto* bound = static_cast<BoundProxy*>(data);
    PipeWireGraph& graph = bound->impl->graph;
    const auto found = graph.clients_.find(bound->id);
    if (found == graph.clients_.end()) return;
    if ((info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) != 0) copyDict(info->props, found->second.props);
    bound->impl->changed(false);
  }

  static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char*,
                                const char* value) {
    auto* self = static_cast<Impl*>(data);
    if (subject != PW_ID_CORE) return 0;
    // A null key clears everything.
    if (key == nullptr || std::strcmp(key, "default.audio.sink") == 0) {
      const std::string name = sinkNameFromMetadata(key == nullptr ? nullptr : value);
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
    GraphPort port;
    port.id = id;
    port.node = static_cast<std::uint32_t>(std::strtoul(node, nullptr, 10));
    port.output = direction != nullptr && std::strcmp(direction, "out") == 0;
    port.monitor = monitor != nullptr && std::strcmp(monitor, "true") == 0;
    port.channel = channel == nullptr ? "" : channel;
    graph.ports_[id] = port;
    changed(false);
  }

  // A native client's streams carry no process id of their own: the client's info has it.
  void addClient(std::uint32_t id, const spa_dict* props) {
    GraphClient client;
    client.id = id;
    copyDict(props, client.props);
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

  // The "default" metadata, the first one, for the default sink.
  void watchMetadata(std::uint32_t id, const spa_dict* props) {
    const char* name = lookup(props, PW_KEY_METADATA_NAME);
    if (name == nullptr || std::strcmp(name, "default") != 0 || metadata != nullptr) return;
    metadata = static_cast<pw_proxy*>(
        pw_registry_bind(graph.registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (metadata == nullptr) return;
    static const pw_metadata_events events = [] {
      pw_metadata_events e{};
      e.version = PW_VERSION_METADATA_EVENTS;
      e.property = onMetadataProperty;
      return e;
    }();
    pw_proxy_add_object_listener(metadata, &metadataListener, &events, this);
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
    const auto bound = self->bound.find(id);
    if (bound != self->bound.end()) {
      spa_hook_remove(&bound->second->listener);
      pw_proxy_destroy(bound->second->proxy);
      self->bound.erase(bound);
    }
    const bool known = graph.nodes_.erase(id) + graph.ports_.erase(id) + graph.clients_.erase(id) > 0;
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
  for (auto& [id, bound] : impl_->bound) {
    spa_hook_remove(&bound->listener);
    pw_proxy_destroy(bound->proxy);
  }
  impl_->bound.clear();
  if (impl_->metadata != nullptr) {
    spa_hook_remove(&impl_->metadataListener);
    pw_proxy_destroy(impl_->metadata);
  }
  if (registry_ != nullptr) {
    spa_hook_remove(&impl_->registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  }
  if (core_ != nullptr) {
    spa_hook_remove(&impl_->coreListener);
    pw_core_disconnect(core_);
  }
  if (context_ != nullptr) pw_context_destroy(context_);
  pw_thread_loop_destroy(loop_);
}

bool PipeWireGraph::roundTrip(int timeoutSeconds) {
  if (core_ == nullptr || impl_->failed) return false;
  impl_->done = false;
  impl_->pendingSeq = pw_core_sync(core_, PW_ID_CORE, 0);
  while (!impl_->done && !impl_->failed) {
    if (pw_thread_loop_timed_wait(loop_, timeoutSeconds) != 0) return false;
  }
  return impl_->done;
}

bool PipeWireGraph::connect(int timeoutSeconds) {
  pw_init(nullptr, nullptr);
  loop_ = pw_thread_loop_new("zavro-pipewire", nullptr);
  if (loop_ == nullptr) return false;
  context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
  if (context_ == nullptr) return false;
  if (pw_thread_loop_start(loop_) != 0) return false;

  Locked lock(*this);
  core_ = pw_context_connect(context_, nullptr, 0);
  if (core_ == nullptr) return false;
  static const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.done = Impl::onCoreDone;
    e.error = Impl::onCoreError;
    return e;
  }();
  pw_core_add_listener(core_, &impl_->coreListener, &coreEvents, impl_.get());
  registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  if (registry_ == nullptr) return false;
  static const pw_registry_events registryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = Impl::onGlobal;
    e.global_remove = Impl::onGlobalRemove;
    return e;
  }();
  pw_registry_add_listener(registry_, &impl_->registryListener, &registryEvents, impl_.get());
  // The first trip brings the globals (and binds the nodes and the metadata), the second their
  // info and the metadata's properties.
  connected_ = roundTrip(timeoutSeconds) && roundTrip(timeoutSeconds);
  return connected_;
}

}  // namespace zavro::livetap::linuxdesktop
