#pragma once
// A connection to the PipeWire audio server and a live picture of its graph: the nodes with their
// properties and states, the ports, the links, the clients, and the default sink from the
// "default" metadata.
//
// The server may go away and come back (a crash, a restart of the user's session services): the
// connection is then dropped, the picture emptied, and the server tried again every quarter of a
// second; once it answers, the picture is read anew (new ids, new objects) and the graph is online
// again. Metadata objects come and go with the session manager: the newest "default" one is
// followed, and the default sink it named last is kept while none names one.
//
// Which process a node plays for, and which process a client is, is worked out once per change of
// the node or its client (StreamOwner.h): the server's word about the client's socket, not what
// the client declares; for the clients of a relay (pipewire-pulse), the kernel's word about their
// connections to it (SocketPeers.h), all of that relay's clients again whenever one comes,
// changes or goes, since one client's claim can decide another's.
// Nodes that play for an app are the output streams ("Stream/Output/Audio") and JACK clients
// (PipeWire's JACK library makes nodes without a media class) that have audio outputs.
//
// Threads: PipeWire runs its own loop thread, which delivers every registry, node and metadata
// event and keeps the picture. Everyone else calls `lock()` (a `Locked` guard) before reading the
// picture or calling into PipeWire, and never from inside `onChange` or `onServer`, which run on
// the loop thread with the lock already held. The capture streams' process callbacks run on
// PipeWire's data thread, not here.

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
  std::optional<std::int32_t> process;        // the process it plays for (StreamOwner.h)
  std::string prop(const std::string& key) const;
};

struct GraphPort {
  std::uint32_t id = 0;
  std::uint32_t node = 0;
  bool output = false;
  bool monitor = false;
  bool audio = false;   // carries audio ("format.dsp" of audio, or a channel position)
  int index = -1;       // "port.id": its place among the node's ports of its direction
  std::string channel;  // "audio.channel"
};

struct GraphLink {
  std::uint32_t id = 0;
  std::uint32_t outputPort = 0;
  std::uint32_t inputPort = 0;
};

struct GraphClient {
  std::uint32_t id = 0;
  std::map<std::string, std::string> props;  // the registry's, then the client's full info
  std::optional<std::int32_t> process;        // the process it is (StreamOwner.h)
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
  // The server answered the first connection.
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
  // The server answers right now and the picture of it has been read.
  bool online() const { return online_; }
  const std::map<std::uint32_t, GraphNode>& nodes() const { return nodes_; }
  const std::map<std::uint32_t, GraphPort>& ports() const { return ports_; }
  const std::map<std::uint32_t, GraphLink>& links() const { return links_; }
  const std::map<std::uint32_t, GraphClient>& clients() const { return clients_; }
  // node.name of the default sink; empty until the metadata has named one.
  const std::string& defaultSinkName() const { return defaultSink_; }
  // A session manager runs: the "default" metadata it keeps is in the graph.
  bool sessionManaged() const { return sessionManaged_; }
  // An app's output stream, or a JACK client with audio outputs.
  bool playsForApp(const GraphNode& node) const;
  // A JACK client's node (PipeWire's JACK library).
  static bool isJackClient(const GraphNode& node);
  // A property of the node's client; empty when absent.
  std::string clientProp(const GraphNode& node, const char* key) const;
  pw_core* core() const { return core_; }
  pw_registry* registry() const { return registry_; }
  // Waits for the server to have handled every request made so far (at most `timeoutSeconds`).
  bool roundTrip(int timeoutSeconds);

  // Called on the loop thread, with the lock held, after every change of the picture.
  // `defaultSinkChanged` is true when the default sink's name changed while online.
  std::function<void(bool defaultSinkChanged)> onChange;
  // Called on the loop thread, with the lock held: `false` when the server has gone away, before
  // the proxies of the old connection go (everything made on it must be let go now, without
  // asking the server anything); `true` when it answers again and the new picture is read.
  std::function<void(bool online)> onServer;

  struct Impl;  // the PipeWire listeners

 private:
  friend struct Impl;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  std::unique_ptr<Impl> impl_;
  bool connected_ = false;
  bool online_ = false;

  std::map<std::uint32_t, GraphNode> nodes_;
  std::map<std::uint32_t, GraphPort> ports_;
  std::map<std::uint32_t, GraphLink> links_;
  std::map<std::uint32_t, GraphClient> clients_;
  std::string defaultSink_;
  bool sessionManaged_ = false;
};

// The sink name in the "default.audio.sink" metadata value ({"name":"..."}); empty otherwise.
std::string sinkNameFromMetadata(const char* value);

}  // namespace zavro::livetap::linuxdesktop
