#pragma once
// The reference desktop app in the host's own process, so that a plug-in instance links to it the
// way it would to the real app: Start points HOME at a fresh temporary folder (where both the app
// and the plug-in look for their bridge folder), sets the app up there and serves from a thread;
// Stop ends it and reports what the app received. Plug-ins created after Start link to it on their
// first idle tick, and the app asks each for live audio as soon as it connects.
//
// Threads: Start and Stop on the host's main thread; call Start before creating plug-ins and
// before starting other threads (it changes HOME).

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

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
  AppLink();
  ~AppLink();  // stops the app, removes its folder and gives HOME back its old value
  AppLink(const AppLink&) = delete;
  AppLink& operator=(const AppLink&) = delete;

  bool Start(std::string& error);
  bool Running() const { return server_ != nullptr; }
  AppReport Stop();

 private:
  std::string home_;
  std::string oldHome_;
  bool hadHome_ = false;
  std::unique_ptr<refapp::Server> server_;
  std::thread thread_;
};

}  // namespace zavro::host
