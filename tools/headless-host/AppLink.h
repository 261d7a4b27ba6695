#pragma once
// The reference desktop app in the host's own process, so that plug-in instances link to it the
// way they would to the real app: Start sets the app up on the plug-in's own bridge folder (under
// the user's home folder, where the plug-in always looks) with its output files in a temporary
// folder, and serves from a thread; Stop ends it and reports what the app received. Plug-ins link
// on their first idle tick, and the app asks each for live audio as soon as it connects.
//
// Start fails when another app already listens on that bridge folder's socket. Because it works
// in the real home folder, the unit tests do not use it; the demo and the benchmark do.
//
// Threads: Start and Stop on the host's main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/Json.h"
#include "common/testing/TempDir.h"
#include "tools/reference-app/Options.h"

namespace zavro::refapp {
class Server;
}

namespace zavro::host {

struct AppReport {
  int64_t liveFrames = 0;      // audio frames the app received and wrote
  int64_t sessions = 0;        // link sessions the app served
  std::string hostInGreeting;  // the host name in the first plug-in greeting
};

class AppLink {
 public:
  // `options` as the app's command line would give them; the bridge folder and the output folder
  // are always the ones described above.
  explicit AppLink(refapp::Options options = {});
  ~AppLink();  // stops the app and removes its output folder
  AppLink(const AppLink&) = delete;
  AppLink& operator=(const AppLink&) = delete;

  bool Start(std::string& error);
  bool Running() const { return server_ != nullptr; }
  AppReport Stop();

  // The app's output folder (empty before Start) and its summary (null before Stop).
  const std::string& OutDir() const;
  const Json& Summary() const { return summary_; }

 private:
  refapp::Options options_;
  std::optional<testing::TempDir> outDir_;
  std::unique_ptr<refapp::Server> server_;
  std::thread thread_;
  Json summary_;
};

}  // namespace zavro::host
