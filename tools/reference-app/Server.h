#pragma once
// The reference app's run: sets up the bridge folder, key and socket, the print folders and the
// output files, then serves every plug-in that connects (any number at once) from one thread until
// an exit condition of Options is met or RequestStop is called, and writes the summary.
//
// Files under Options::outDir unless given: received.wav, messages.jsonl, summary.json, the print
// folder print-inbox/ (announced to the plug-in) and prints/ (where taken prints go).
//
// Threads: Setup, Run and the summary calls on one thread (the "server thread"); RequestStop from
// any thread or from a signal handler.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "common/Json.h"
#include "tools/reference-app/BridgeSetup.h"
#include "tools/reference-app/Options.h"
#include "tools/reference-app/PrintInbox.h"
#include "tools/reference-app/Recorder.h"
#include "tools/reference-app/Session.h"

namespace zavro::refapp {

class Server {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Creates the folders, a fresh key file, the output files and the listening socket.
  [[nodiscard]] bool Setup(std::string& reason);

  // {"event":"ready","pid","bridgeDir","socket","printDir","takenDir","wav","log","summary"}: the
  // line printed once the socket listens.
  Json ReadyInfo() const;

  // Serves until an exit condition or RequestStop; then closes every connection, removes the
  // socket, closes the files and writes the summary. Returns the exit reason: "stopped",
  // "duration", "frames", "prints", "sessions" or "error: ...".
  std::string Run();

  // Async-signal-safe.
  void RequestStop();

  // The summary written at the end of Run (also available afterwards).
  const Json& Summary() const { return summary_; }

 private:
  struct Connection {
    int fd = -1;
    std::unique_ptr<Session> session;
    Clock::time_point closingSince{};
  };

  void Accept(Clock::time_point now);
  void Service(Connection& c, short revents, Clock::time_point now);
  void Flush(Connection& c);
  void Finish(Connection& c, const std::string& why);
  std::string ExitReason(Clock::time_point now) const;
  void BuildSummary(const std::string& exitReason, Clock::time_point now);

  Options options_;
  std::string bridgeDir_;
  std::string printDir_;
  std::string takenDir_;
  std::string wavPath_;
  std::string logPath_;
  std::string summaryPath_;
  std::string key_;  // the link key; never logged, printed or summarised

  Clock::time_point start_;
  Recorder recorder_;
  std::unique_ptr<PrintInbox> prints_;
  ListeningSocket listener_;
  std::list<Connection> connections_;
  int nextId_ = 1;
  uint64_t accepted_ = 0;
  uint64_t authenticated_ = 0;

  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> stop_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);

  Json summary_;
};

}  // namespace zavro::refapp
