#pragma once
// The system going to sleep, from logind: its PrepareForSleep(true) signal on the system bus
// (org.freedesktop.login1.Manager at /org/freedesktop/login1). The bus is the one
// DBUS_SYSTEM_BUS_ADDRESS names, else the standard system bus. Without a bus or without logind
// nothing is ever reported (the system simply never says it sleeps).
//
// Threads: `observeWillSleep` on the main thread; a thread of its own listens on the bus and posts
// the handlers to the main loop.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zavro::livetap::linuxdesktop {

class LogindSleep {
 public:
  using Post = std::function<void(std::function<void()>)>;
  explicit LogindSleep(Post post);
  ~LogindSleep();
  LogindSleep(const LogindSleep&) = delete;
  LogindSleep& operator=(const LogindSleep&) = delete;

  // The first call connects and subscribes before it returns (waiting a few seconds at most), so
  // a sleep announced after it is seen.
  void observeWillSleep(std::function<void()> handler);

 private:
  void listen(std::shared_ptr<std::promise<void>> subscribed);

  Post post_;
  std::mutex mutex_;
  std::vector<std::function<void()>> handlers_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace zavro::livetap::linuxdesktop
