#pragma once
// The host side of an editor view on Linux: the frame the view is given (IPlugFrame, which also
// answers IRunLoop) and the run loop itself — poll() over the registered descriptors plus the
// registered timers, run by the host's GUI thread in RunFor/RunUntil.
//
// Threads: everything on the host's GUI thread (the one that owns the view). The counts may be
// read from there only.

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "plugin/vst3/abi/View.h"

namespace zavro::host {

using namespace zavro::vst3;

class HostRunLoop final : public IPlugFrame, public IRunLoop {
 public:
  HostRunLoop() = default;
  HostRunLoop(const HostRunLoop&) = delete;
  HostRunLoop& operator=(const HostRunLoop&) = delete;

  // Dispatches ready descriptors and due timers for `seconds`.
  void RunFor(double seconds);
  // Runs until `done` holds (checked after every pass, at least every 10 ms) or `seconds` pass.
  bool RunUntil(double seconds, const std::function<bool()>& done);

  // Registrations that are current, and resize requests the view made.
  size_t EventHandlers() const { return handlers_.size(); }
  size_t Timers() const { return timers_.size(); }
  int ResizeRequests() const { return resizeRequests_; }
  int HeldReferences() const { return refs_; }
  // Called for every resizeView; the host answers by calling the view's onSize.
  std::function<void(IPlugView*, const ViewRect&)> onResize;

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return static_cast<uint32>(++refs_); }
  uint32 release() override { return static_cast<uint32>(--refs_); }
  tresult resizeView(IPlugView* view, ViewRect* newSize) override;
  tresult registerEventHandler(IEventHandler* handler, int fd) override;
  tresult unregisterEventHandler(IEventHandler* handler) override;
  tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) override;
  tresult unregisterTimer(ITimerHandler* handler) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point next;
  };
  void Pass(int maxWaitMs);

  std::multimap<IEventHandler*, int> handlers_;
  std::map<ITimerHandler*, Timer> timers_;
  int resizeRequests_ = 0;
  int refs_ = 0;
};

}  // namespace zavro::host
