#include "live-tap/zavro_live_tap/PushToTalkTap.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "live-tap/LiveTapCore/PttControl.h"
#include "live-tap/LiveTapCore/PttMods.h"
#include "live-tap/zavro_live_tap/LineReader.h"
#include "live-tap/zavro_live_tap/Output.h"
#include "live-tap/zavro_live_tap/Sessions.h"
#include "live-tap/zavro_live_tap/Termination.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 250ms;

constexpr std::uint64_t kWatchedEvents =
    eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) |
    eventMaskBit(EventType::flagsChanged) | eventMaskBit(EventType::otherMouseDown) |
    eventMaskBit(EventType::otherMouseUp);


}  // namespace

void writeLine(std::string_view text) {
  if (!writeAll(kStdout, text)) std::_Exit(0);
}

PushToTalkTap::PushToTalkTap(Platform& platform) : platform_(platform) {}

void PushToTalkTap::send(std::string_view event, const EventFields& fields) {
  out_.async([line = eventLine(event, fields)] { writeLine(line); });
}

void PushToTalkTap::report(PttOut out, std::string_view reason) {
  if (out == PttOut::down) send("down");
  if (out == PttOut::up) send("up", {{"reason", reason}});
}

void PushToTalkTap::run() {
  // A closed standard output must show up as a failed write (and so as exit 0), not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  EventTaps& taps = platform_.eventTaps();
  if (!taps.preflightListenEventAccess()) {
    writeLine(eventLine(
        "error", {{"code", "input_monitoring"},
                  {"message", platform_.listenRefusedMessage()}}));
    std::_Exit(3);
  }
  tap_ = taps.createListenOnlyTap(kWatchedEvents,
                                  [this](const InputEvent& event) { handle(event); });
  if (!tap_) {
    writeLine(eventLine(
        "error", {{"code", "tap_failed"},
                  {"message", platform_.eventTapRefusedMessage()}}));
    std::_Exit(3);
  }
  tap_->enable(true);

  Workspace& workspace = platform_.workspace();
  workspace.observeDidActivateApplication([this] { send("focus"); });
  workspace.observeWillSleep([this] { report(matcher_.reset(), "sleep"); });

  MainLoop& loop = platform_.mainLoop();
  loop.addRepeatingTimer(kPollInterval, [this] { poll(); });
  startInput();
  endOnSigterm();
  send("ready", {{"access", true}});
  loop.run();
  std::_Exit(0);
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
      std::_Exit(0);
    case PttControl::Kind::unknown:
      break;
  }
}

void PushToTalkTap::startInput() {
  MainLoop& loop = platform_.mainLoop();
  std::thread([this, &loop] {
    LineReader input(STDIN_FILENO);
    std::string line;
    while (input.next(line)) loop.post([this, line] { control(line); });
    // Lines already handed over are handled first; lines still waiting on `out_` are not
    // waited for.
    loop.post([] { std::_Exit(0); });
  }).detach();
}

void runPtt(Platform& platform, const SystemFacts&) {
  static PushToTalkTap* const watcher = new PushToTalkTap(platform);
  watcher->run();
}

}  // namespace zavro::livetap
