#include "tools/headless-host/HostRunLoop.h"

#include <poll.h>

#include <algorithm>

namespace zavro::host {

tresult HostRunLoop::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (SameUid(iid, FUnknown::kIid) || SameUid(iid, IPlugFrame::kIid)) {
    *obj = static_cast<IPlugFrame*>(this);
  } else if (SameUid(iid, IRunLoop::kIid)) {
    *obj = static_cast<IRunLoop*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult HostRunLoop::resizeView(IPlugView* view, ViewRect* newSize) {
  if (view == nullptr || newSize == nullptr) return kInvalidArgument;
  ++resizeRequests_;
  if (onResize) onResize(view, *newSize);
  return kResultOk;
}

tresult HostRunLoop::registerEventHandler(IEventHandler* handler, int fd) {
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  handlers_.emplace(handler, fd);
  return kResultOk;
}

tresult HostRunLoop::unregisterEventHandler(IEventHandler* handler) {
  return handlers_.erase(handler) > 0 ? kResultOk : kInvalidArgument;
}

tresult HostRunLoop::registerTimer(ITimerHandler* handler, uint64 milliseconds) {
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  const auto interval = std::chrono::milliseconds(milliseconds);
  timers_[handler] = Timer{interval, Clock::now() + interval};
  return kResultOk;
}

tresult HostRunLoop::unregisterTimer(ITimerHandler* handler) {
  return timers_.erase(handler) > 0 ? kResultOk : kInvalidArgument;
}

void HostRunLoop::Pass(int maxWaitMs) {
  std::vector<pollfd> fds;
  std::vector<IEventHandler*> owners;
  for (const auto& [handler, fd] : handlers_) {
    fds.push_back(pollfd{fd, POLLIN, 0});
    owners.push_back(handler);
  }
  int wait = maxWaitMs;
  const auto now = Clock::now();
  for (const auto& [handler, timer] : timers_) {
    const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(timer.next - now).count();
    wait = std::clamp(static_cast<int>(due), 0, wait);
  }
  const int ready = poll(fds.data(), fds.size(), wait);
  // A callback may unregister (or register) handlers: each is looked up again before its call.
  for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    bool still = false;
    for (auto [it, end] = handlers_.equal_range(owners[i]); it != end; ++it) still = still || it->second == fds[i].fd;
    if (still) owners[i]->onFDIsSet(fds[i].fd);
  }
  std::vector<ITimerHandler*> due;
  const auto after = Clock::now();
  for (auto& [handler, timer] : timers_) {
    if (timer.next <= after) {
      due.push_back(handler);
      timer.next = after + timer.interval;
    }
  }
  for (ITimerHandler* h : due) {
    if (timers_.count(h)) h->onTimer();
  }
}

void HostRunLoop::RunFor(double seconds) {
  RunUntil(seconds, [] { return false; });
}

bool HostRunLoop::RunUntil(double seconds, const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return done();
    Pass(static_cast<int>(std::min<int64_t>(left, 10)));
  }
}

}  // namespace zavro::host
