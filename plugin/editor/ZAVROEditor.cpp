// The editor's side of the page protocol: commands from the page, values to it. Main thread only,
// except the print event callback, which runs on the recorder thread.
#include <string>

#include "plugin/audio/Position.h"
#include "plugin/core/ZAVRO.h"
#include "plugin/editor/Clip.h"
#include "plugin/editor/Song.h"
#include "plugin/link/Frame.h"

namespace zavro {

namespace {

constexpr int kMaxMessageBytes = 65536;

bool IsAllowedRequest(const std::string& t) {
  return t == "songs.list" || t == "song.get" || t == "comments.get" || t == "open";
}

}  // namespace

void ZAVRO::OnUIOpen() {
  uiOpen = true;
  SendState();
}

void ZAVRO::OnUIClose() { uiOpen = false; }

bool ZAVRO::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
  (void)ctrlTag;
  if (!data || msgTag != 1 || dataSize < 1 || dataSize > kMaxMessageBytes) return false;
  const Json command = ParseJson(std::string_view(static_cast<const char*>(data), static_cast<size_t>(dataSize)));
  if (command.is_object()) HandleUI(command);
  return true;
}

void ZAVRO::SendToUI(const Json& value) {
  if (!uiOpen) return;
  EvaluateJavaScript("window.ZAVRO && ZAVRO.receive(" + DumpJson(value, /*ascii=*/true) + ")");
}

void ZAVRO::ArmPrint() {
  PrintRecorder::Options o;
  o.folder = printDir;
  o.title = HostName();
  o.trackId = StringField(song, "trackId");
  // Before the host gives its rate, the print is prepared at the fallback rate like the link.
  o.sampleRate = LinkSampleRate();
  // Runs on the recorder thread: only the link's Send (any thread) and the guarded queue.
  o.send = [this](const std::string& event) {
    // Queued for the idle loop before the app can see it, so the app's answer is always newer.
    QueuePrintEvent(event);
    if (BridgeClient* client = link.get()) client->Send(event);
  };
  printNote.clear();
  std::string error;
  if (!recorder.Arm(o, error)) printNote = error;
}

void ZAVRO::HandleUI(const Json& command) {
  if (command.contains("cmd") && !command["cmd"].is_string()) return;
  const std::string cmd = StringField(command, "cmd");

  if (cmd == "ready") {
    SendState();
  } else if (cmd == "live.start") {
    if (linkState != "connected") return;
    liveState = "starting";
    liveReason.clear();
    liveWanted.store(true, std::memory_order_release);
    if (link) link->Send(LiveStartJson(LinkSampleRate(), 2));
    SendState();
  } else if (cmd == "live.stop") {
    liveWanted.store(false, std::memory_order_release);
    if (link) link->Send(DumpJson(Json{{"t", "live.stop"}}));
    liveState = "idle";
    SendState();
  } else if (cmd == "mark") {
    Playhead p;
    if (!playhead.Load(p)) return;
    Json mark = {{"t", "live.mark"}, {"kind", "bounce-this"}, {"streamFrame", streamFrame.load(std::memory_order_acquire)}};
    PutPosition(mark, p);
    if (link) link->Send(DumpJson(mark));
  } else if (cmd == "print.arm") {
    ArmPrint();
    SendState();
  } else if (cmd == "print.stop") {
    recorder.Stop();
    SendState();
  } else if (cmd == "print.cancel") {
    recorder.Cancel();
    printNote = "Print cancelled.";
    SendState();
  } else if (cmd == "song.set") {
    song = SongFrom(command);
    SendState();
  } else if (cmd == "song.clear") {
    song = nullptr;
    SendState();
  } else if (cmd == "align.set") {
    const Json a = AnyField(command, "alignment");
    if (HasNumber(a, "startPpq")) {
      alignment = {{"startPpq", a["startPpq"]},
                   {"bpm", AnyField(a, "bpm")},
                   {"tsNum", AnyField(a, "tsNum")},
                   {"tsDen", AnyField(a, "tsDen")},
                   {"source", a.contains("source") ? Clip(a["source"], 20) : std::string("manual")}};
    } else {
      alignment = nullptr;
    }
    SendState();
  } else if (cmd == "request") {
    const Json msg = AnyField(command, "msg");
    if (!msg.is_object() || !IsAllowedRequest(StringField(msg, "t"))) return;
    if (link) link->Send(DumpJson(msg));
  }
}

}  // namespace zavro
