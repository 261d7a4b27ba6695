#pragma once
// Reads the editor's page from outside: the test bundle's helper program connects to this
// process's probe socket when ZAVRO_EDITOR_PROBE names it (the plug-in passes our own variables
// through to its helper), evaluates the scripts sent here and reports its page's events
// (plugin/webview-helper/testing/ProbeProtocol.h). Nothing of this goes through the plug-in, so
// what the probe sees is what the page shows. The shipped bundle's helper has no probe: with it,
// nothing ever connects here.
//
// One probe per process (the variable is set once, before the first editor opens). Each helper
// that starts connects anew; the probe talks to the newest. Non-blocking: Poll() takes whatever
// arrived; the caller runs its run loop in between.
//
// Threads: the host's GUI thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zavro::host {

class PageProbe {
 public:
  // The process's probe; its socket is listening and ZAVRO_EDITOR_PROBE set (null on failure).
  static PageProbe* Get();
  ~PageProbe();

  void Poll();
  // The newest helper's pid (from the socket's peer credentials), or -1.
  pid_t HelperPid() const { return peerPid_; }
  // Helpers that connected so far.
  int Connections() const { return connections_; }
  // Events of the newest helper since it connected.
  int Loaded() const { return loaded_; }
  int Painted() const { return painted_; }
  // When the newest helper's first "painted" event was read.
  std::chrono::steady_clock::time_point FirstPaintedAt() const { return paintedAt_; }
  // The texts the page passed to IPlugSendMsg, in order (newest helper).
  const std::vector<std::string>& PageTexts() const { return pageTexts_; }
  // The scripts the plug-in sent the page, as the helper received them (newest helper).
  const std::vector<std::string>& Scripts() const { return scripts_; }

  // Sends a script; its result arrives as Result(id): the script's value converted to a string,
  // or nullopt while none has arrived. A script whose value is null or undefined gives "".
  int64_t Evaluate(const std::string& script);
  std::optional<std::string> Result(int64_t id) const;

 private:
  PageProbe() = default;
  void HandleLine(const std::string& line);

  int listenFd_ = -1;
  int connFd_ = -1;
  std::string path_;
  std::string in_;
  pid_t peerPid_ = -1;
  int connections_ = 0;
  int loaded_ = 0;
  int painted_ = 0;
  std::chrono::steady_clock::time_point paintedAt_;
  std::vector<std::string> pageTexts_;
  std::vector<std::string> scripts_;
  int64_t nextId_ = 1;
  std::map<int64_t, std::string> results_;
};

}  // namespace zavro::host
