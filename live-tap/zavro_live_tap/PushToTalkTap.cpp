#include "live-tap/zavro_live_tap/PushToTalkTap.h"

#include <chrono>
#include <csignal>

#include "live-tap/LiveTapCore/PttControl.h"
#include "live-tap/LiveTapCore/PttMods.h"
#include "live-tap/zavro_live_tap/LineReader.h"
#include "live-tap/zavro_live_tap/Output.h"
#include "live-tap/zavro_live_tap/Sessions.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 250ms;

constexpr std::uint64_t kWatchedEvents =
    eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) |
    eventMaskBit(EventType::flagsChanged) | eventMaskBit(EventType::otherMouseDown) |
    eventMaskBit(EventType::otherMouseUp);


}  // namespace

PushToTalkTap::PushToTalkTap(Platform& platform, const Streams& streams)
    : platform_(platform), streams_(streams) {}

PushToTalkTap::~PushToTalkTap() {
  if (input_.joinable()) input_.join();
}

void PushToTalkTap::writeLine(std::string_view text) {
  if (!writeAll(streams_.out, text)) end(0);
}

void PushToTalkTap::end(int code) {
  {
    std::lock_guard lock(endMutex_);
    if (ended_) return;
    ended_ = true;
    exitCode_ = code;
  }
  platform_.mainLoop().quit();
}

void PushToTalkTap::send(std::string_view event, const EventFields& fields) {
  out_.async([this, line = eventLine(event, fields)] { writeLine(line); });
}

void PushToTalkTap::report(PttOut out, std::string_view reason) {
  if (out == PttOut::down) send("down");
  if (out == PttOut::up) send("up", {{"reason", reason}});
}

int PushToTalkTap::run() {
  // A closed standard output must show up as a failed write (and so as exit 0), not kill us.
  if (streams_.process) std::signal(SIGPIPE, SIG_IGN);
  EventTaps& taps = platform_.eventTaps();
  // A refusal that cannot even be written ends like any failed write.
  const auto refuse = [this](const char* code, const std::string& message) {
    return writeAll(streams_.out, eventLine("error", {{"code", code}, {"message", message}})) ? 3
                                                                                               : 0;
  };
  if (!taps.preflightListenEventAccess()) {
    return refuse("input_monitoring", platform_.listenRefusedMessage());
  }
  tap_ = taps.createListenOnlyTap(kWatchedEvents,
                                  [this](const InputEvent& event) { handle(event); });
  if (!tap_) return refuse("tap_failed", platform_.eventTapRefusedMessage());
  tap_->enable(true);

  Workspace& workspace = platform_.workspace();
  workspace.observeDidActivateApplication([this] { send("focus"); });
  workspace.observeWillSleep([this] { report(matcher_.reset(), "sleep"); });

  MainLoop& loop = platform_.mainLoop();
  loop.addRepeatingTimer(kPollInterval, [this] { poll(); });
  startInput();
  send("ready", {{"access", true}});
  loop.run();
  std::lock_guard lock(endMutex_);
  return exitCode_;
}

void PushToTalkTap::handle(const InputEvent& event) {
  const auto keyCode = static_cast<std::uint16_t>(event.keycode);
  const PttMods mods = PttMods::fromEventFlags(event.flags);
  PttOut out = PttOut::none;
  switch (event.type) {
    case EventType::keyDown:
    case EventType::keyUp: {
      const bool down = event.type == EventType::keyDown;
      if (capturing_ && event.autorepeat == 0) {
        send("capture",
             {{"type", down ? "keydown" : "keyup"}, {"key", keyCode}, {"mods", mods.raw}});
      }
      out = down ? matcher_.keyDown(keyCode, mods) : matcher_.keyUp(keyCode);
      break;
    }
    case EventType::flagsChanged: {
      const std::optional<bool> down = modifierDown(keyCode, event.flags);
      if (capturing_ && down) {
        send("capture",
             {{"type", *down ? "keydown" : "keyup"}, {"key", keyCode}, {"mods", mods.raw}});
      }
      out = matcher_.flagsChanged(keyCode, event.flags);
      break;
    }
    case EventType::otherMouseDown: {
      const std::int64_t button = humanButton(event.buttonNumber);
      if (capturing_) {
        send("capture", {{"type", "mousedown"}, {"button", button}, {"mods", mods.raw}});
      }
      out = matcher_.buttonDown(button, mods);
      break;
    }
    case EventType::otherMouseUp:
      out = matcher_.buttonUp(humanButton(event.buttonNumber));
      break;
    case EventType::tapDisabledByTimeout:
    case EventType::tapDisabledByUserInput:
      // A release may have been lost while the tap was off.
      if (tap_) tap_->enable(true);
      report(matcher_.reset(), "tap_disabled");
      return;
    case EventType::tapInvalidated:
      // The watch can no longer run: what was held is released, then the watcher ends as one that
      // could not start, after every line already sent.
      report(matcher_.reset(), "tap_disabled");
      send("error", {{"code", "tap_failed"}, {"message", platform_.eventTapLostMessage()}});
      out_.drain();
      return end(3);
  }
  report(out, "key");
}

void PushToTalkTap::poll() {
  if (!matcher_.isDown() || !matcher_.binding()) return;
  const PttBinding::Target& target = matcher_.binding()->target;
  EventTaps& taps = platform_.eventTaps();
  const bool held = target.kind == PttBinding::Target::Kind::button
                        ? taps.buttonState(static_cast<std::uint32_t>(target.buttonNumber - 1))
                        : taps.keyState(target.keyCode);
  report(matcher_.physical(held), "missed_up");
}

void PushToTalkTap::control(std::string_view line) {
  const PttControl parsed = parsePttControl(line);
  switch (parsed.kind) {
    case PttControl::Kind::bind:
      report(matcher_.rebind(parsed.binding), "rebind");
      break;
    case PttControl::Kind::unbind:
      report(matcher_.rebind(std::nullopt), "rebind");
      break;
    case PttControl::Kind::capture:
      capturing_ = parsed.on;
      break;
    case PttControl::Kind::stop:
      out_.drain();
      return end(0);
    case PttControl::Kind::unknown:
      break;
  }
}

void PushToTalkTap::startInput() {
  MainLoop& loop = platform_.mainLoop();
  input_ = std::thread([this, &loop] {
    LineReader input(streams_.in);
    std::string line;
    while (input.next(line)) loop.post([this, line] { control(line); });
    // Lines already handed over are handled first; lines still waiting on `out_` are not
    // waited for.
    loop.post([this] { end(0); });
  });
}

int runPtt(Platform& platform, const SystemFacts&, const Streams& streams) {
  // Lives until the process ends: its threads use it to the last moment.
  auto* const watcher = new PushToTalkTap(platform, streams);
  return watcher->run();
}

}  // namespace zavro::livetap
