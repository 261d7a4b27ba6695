#pragma once
// A connection to the PipeWire audio server and a live picture of its graph: the nodes with their
// properties and states, the ports, the links, and the default sink from the "default" metadata.
//
// Threads: PipeWire runs its own loop thread, which delivers every registry, node and metadata
// event and keeps the picture. Everyone else calls `lock()` (a `Locked` guard) before reading the
// picture or calling into PipeWire, and never from inside `onChange`, which runs on the loop thread
// with the lock already held. The capture streams' process callbacks run on PipeWire's data
// thread, not here.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;

namespace zavro::livetap::linuxdesktop {

struct GraphNode {
  std::uint32_t id = 0;
  std::map<std::string, std::string> props;  // the registry's, then the node's full info
  bool running = false;                       // the node's state is "running"
  std::string prop(const std::string& key) const;
};

struct GraphPort {
  std::uint32_t id = 0;
  std::uint32_t node = 0;
  bool output = false;
  bool monitor = false;
  std::string channel;  // "audio.channel"
};

struct GraphClient {
  std::uint32_t id = 0;
  std::map<std::string, std::string> props;  // the registry's, then the client's full info
};

class PipeWireGraph {
 public:
  PipeWireGraph();
  ~PipeWireGraph();
  PipeWireGraph(const PipeWireGraph&) = delete;
  PipeWireGraph& operator=(const PipeWireGraph&) = delete;

  // Connects and waits (at most `timeoutSeconds`) until the graph has been read once. False when
  // no server answers; the graph then stays empty for good.
  bool connect(int timeoutSeconds);
  bool connected() const { return connected_; }

  class Locked {
   public:
    explicit Locked(const PipeWireGraph& graph);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    const PipeWireGraph& graph_;
  };

  // Under the lock.
  const std::map<std::uint32_t, GraphNode>& nodes() const { return nodes_; }
  const std::map<std::uint32_t, GraphPort>& ports() const { return ports_; }
  const std::map<std::uint32_t, GraphClient>& clients() const { return clients_; }
  // node.name of the default sink; empty when the metadata names none.
  const std::string& defaultSinkName() const { return defaultSink_; }
  // The process a stream node plays for: its own "application.process.id", else its client's, else
  // the client's socket peer ("pipewire.sec.pid"). Absent when none is known.
  std::optional<std::int32_t> processOf(const GraphNode& node) const;
  std::optional<std::int32_t> processOf(const GraphClient& client) const;
  // A property of the node's client; empty when absent.
  std::string clientProp(const GraphNode& node, const char* key) const;
  pw_core* core() const { return core_; }
  pw_registry* registry() const { return registry_; }
  // Waits for the server to have handled every request made so far (at most `timeoutSeconds`).
  bool roundTrip(int timeoutSeconds);

  // Called on the loop thread, with the lock held, after every change of the picture.
  // `defaultSinkChanged` is true when the default sink's name changed.
  std::function<void(bool defaultSinkChanged)> onChange;

  struct Impl;  // the PipeWire listeners

 private:
  friend struct Impl;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  std::unique_ptr<Impl> impl_;
  bool connected_ = false;

  std::map<std::uint32_t, GraphNode> nodes_;
  std::map<std::uint32_t, GraphPort> ports_;
  std::map<std::uint32_t, GraphClient> clients_;
  std::string defaultSink_;
};

// The sink name in the "default.audio.sink" metadata value ({"name":"..."}); empty otherwise.
std::string sinkNameFromMetadata(const char* value);

}  // namespace zavro::livetap::linuxdesktop
