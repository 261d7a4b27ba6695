// What the plug-in reports about itself: the editor state, the saved state and the host's name.
#include <cstring>

#include "plugin/core/ZAVRO.h"
#include "plugin/core/BuildSettings.h"
#include "plugin/editor/Song.h"

namespace zavro {

std::string ZAVRO::HostName() const {
  using framework::EHost;
  switch (GetHost()) {
    case EHost::Reaper: return "REAPER";
    case EHost::ProTools: return "Pro Tools";
    case EHost::Cubase: return "Cubase";
    case EHost::Nuendo: return "Nuendo";
    case EHost::FLStudio: return "FL Studio";
    case EHost::AbletonLive: return "Ableton Live";
    case EHost::Logic: return "Logic Pro";
    case EHost::GarageBand: return "GarageBand";
    case EHost::DigitalPerformer: return "Digital Performer";
    case EHost::StudioOne: return "Studio One";
    case EHost::BitwigStudio: return "Bitwig Studio";
    default: break;
  }
  const std::string text = GetHostStr();
  return text.empty() ? "DAW" : text;
}

Json ZAVRO::StateObject() const {
  return {
      {"t", "state"},
      {"link", {{"state", linkState}, {"detail", linkDetail}}},
      {"account", account},
      {"features", features},
      {"host", {{"name", HostName()}, {"format", GetAPIStr()}}},
      {"live", {{"state", liveState}, {"reason", liveReason}}},
      {"print",
       {{"state", StateName(recorder.State())},
        {"seconds", recorder.SecondsRecorded()},
        {"note", printNote},
        {"error", recorder.LastError()}}},
      {"song", song},
      {"alignment", alignment},
      {"lastPrint", lastPrint},
      {"version", settings::kVersion},
  };
}

void ZAVRO::SendState() { SendToUI(StateObject()); }

// Saved state, at the framework's start position:
//   int32 length (little-endian) | length bytes of compact UTF-8 JSON {"alignment","song","v":1}
// The framework appends its own 32-bit bypass flag after it, so the chunk must be self-delimiting
// and must ignore whatever follows. UnserializeState returns the position after the chunk only when
// it holds a state of ours (an object with a version); otherwise the start position.
bool ZAVRO::SerializeState(framework::IByteChunk& chunk) const {
  const Json state = {{"v", 1}, {"song", song}, {"alignment", alignment}};
  const std::string text = DumpJson(state);
  chunk.Put(static_cast<int32_t>(text.size()));
  chunk.PutBytes(text.data(), static_cast<int>(text.size()));
  return true;
}

int ZAVRO::UnserializeState(const framework::IByteChunk& chunk, int pos) {
  int32_t len = 0;
  if (pos < 0 || chunk.Get(len, pos) < 0) return pos;
  const int64_t end = static_cast<int64_t>(pos) + 4 + len;
  if (end < 0 || end > INT32_MAX) return pos;

  std::string text;
  if (end <= chunk.Size() && len > 0) {
    const char* bytes = reinterpret_cast<const char*>(chunk.GetData()) + pos + 4;
    text.assign(bytes, strnlen(bytes, static_cast<size_t>(len)));
  }
  const Json state = ParseJson(text);
  const Json v = AnyField(state, "v");
  if (state.is_object() && v.is_number() && v == 1) {
    // Kept as a chosen song is: a project saved elsewhere may hold anything there.
    if (HasObject(state, "song")) song = SongFrom(state["song"]);
    if (HasObject(state, "alignment")) alignment = state["alignment"];
  }
  SendState();
  // A versioned object is a state of ours, restored or not (another version keeps what we have).
  // Bytes that hold none (zeros, garbage, a cut chunk) are not ours to consume: the framework then
  // refuses the load instead of reading a bypass flag out of them and telling the host that it
  // succeeded.
  const bool ours = state.is_object() && state.contains("v");
  return ours ? static_cast<int>(end) : pos;
}

}  // namespace zavro
