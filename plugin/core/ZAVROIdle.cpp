// The main thread's work outside editor commands: starting the link, the idle tick, and the
// messages from the desktop app.
#include <cmath>

#include "plugin/audio/Position.h"
#include "plugin/platform/BridgeFolder.h"
#include "plugin/core/ZAVRO.h"
#include "plugin/core/BuildSettings.h"

namespace zavro {

void ZAVRO::StartLink() {
  BridgeClient::Options o;
  o.bridgeDir = platform::DefaultBridgeDir();
  o.instanceId = instanceId;
  o.hostName = HostName();
  o.hostVersion = GetHostVersionStr();
  const std::string api = GetAPIStr();
  o.format = api.rfind("AU", 0) == 0 ? "AU" : api;
  o.version = settings::kVersion;
  o.sampleRate = LinkSampleRate();

  link = std::make_unique<BridgeClient>(o);
  link->ring = ring.get();
  link->SetPlayheadSource([this](Playhead& out) { return playhead.Load(out); });
  link->Start();
  liveClient.store(link.get(), std::memory_order_release);
}

double ZAVRO::LinkSampleRate() const {
  const double rate = GetSampleRate();
  return std::isfinite(rate) && rate > 0 ? rate : kFallbackSampleRate;
}

void ZAVRO::OnIdle() {
  if (!link) StartLink();
  link->liveSampleRate.exchange(LinkSampleRate(), std::memory_order_relaxed);

  for (;;) {
    std::string event;
    {
      std::lock_guard<std::mutex> lock(printEventsMutex);
      if (printEvents.empty()) break;
      event = std::move(printEvents.front());
      printEvents.pop_front();
    }
    HandlePrintEvent(event);
  }

  // App messages after the print events: the app answers a print only after the recorder's own
  // event reached it, and its answer must not be overwritten by that older event.
  std::string message;
  while (link->Poll(message)) HandleApp(message);

  ++idleTicks;
  if (!uiOpen) return;
  Playhead p;
  if (idleTicks % 3 == 0 && playhead.Load(p)) {
    Json msg = {{"t", "playhead"}};
    PutPosition(msg, p);
    SendToUI(msg);
  }
  const auto state = static_cast<PrintState>(recorder.State());
  const bool printing = state == PrintState::Armed || state == PrintState::Recording || state == PrintState::Finishing;
  if (idleTicks % 10 == 0 && printing) SendState();
}

void ZAVRO::QueuePrintEvent(const std::string& event) {
  std::lock_guard<std::mutex> lock(printEventsMutex);
  printEvents.push_back(event);
}

void ZAVRO::HandlePrintEvent(const std::string& text) {
  const Json e = ParseJson(text);
  if (!e.is_object()) return;
  const std::string t = StringField(e, "t");
  if (t == "print.started") {
    lastPrint = {{"startPpq", AnyField(e, "ppq")},
                 {"bpm", AnyField(e, "bpm")},
                 {"tsNum", AnyField(e, "tsNum")},
                 {"tsDen", AnyField(e, "tsDen")}};
    const bool alignmentEmpty = alignment.is_null() || (alignment.is_object() && alignment.empty());
    if (lastPrint["startPpq"].is_number() && (alignmentEmpty || StringField(alignment, "source") == "print")) {
      alignment = lastPrint;
      alignment["source"] = "print";
    }
  } else if (t == "print.failed") {
    printNote = StringField(e, "reason", "The print failed.");
  } else if (t == "print.ready") {
    printNote = "Print saved. Sending it to ZAVRO\u2026";
  }
  SendState();
}

// A field of another JSON type than expected reads as absent, as the link session reads it: the
// message's other fields still count, and the live state agrees with the session's view of the
// stream (the session streams exactly when "state" is the text "live").
void ZAVRO::HandleApp(const std::string& text) {
  const Json m = ParseJson(text);
  if (!m.is_object()) return;
  const std::string t = StringField(m, "t");

  if (t == "link") {
    linkState = StringField(m, "state", "no-app");
    linkDetail = StringField(m, "detail");
    if (linkState != "connected") {
      liveWanted.store(false, std::memory_order_release);
      liveState = "idle";
      liveReason.clear();
      printDir.clear();
      account = nullptr;
      features = nullptr;
    }
    SendState();
  } else if (t == "welcome") {
    account = AnyField(m, "account");
    features = AnyField(m, "features");
    const std::string dir = StringField(m, "printDir");
    std::string reason;
    printDir = (!dir.empty() && platform::IsAbsolutePath(dir) && platform::PrivateDir(dir, reason)) ? dir : std::string();
    SendState();
  } else if (t == "account") {
    account = {{"signedIn", BoolField(m, "signedIn")}, {"label", AnyField(m, "label")}};
    SendState();
  } else if (t == "live.state") {
    liveState = StringField(m, "state", "idle");
    liveReason = StringField(m, "reason");
    if (liveState != "live") liveWanted.store(false, std::memory_order_release);
    SendState();
  } else if (t == "live.request") {
    if (linkState != "connected") return;
    liveState = "starting";
    liveReason.clear();
    liveWanted.store(true, std::memory_order_release);
    SendState();
  } else if (t == "print.accepted") {
    printNote = StringField(m, "message", "Sent to ZAVRO.");
    SendState();
  } else if (t == "print.rejected") {
    printNote = StringField(m, "reason", "ZAVRO didn't take the print.");
    SendState();
  } else {
    SendToUI(m);
  }
}

}  // namespace zavro
