#include "plugin/audio/Position.h"

namespace zavro {

static Json NumberIf(bool ok, double v) { return ok ? Json(v) : Json(); }

void PutPosition(Json& o, const Playhead& p) {
  if (!o.is_object()) o = Json::object();
  o["ppq"] = NumberIf(Finite(p.ppq), p.ppq);
  o["barStartPpq"] = NumberIf(Finite(p.barStartPpq), p.barStartPpq);
  o["bpm"] = NumberIf(Finite(p.bpm) && p.bpm >= 1 && p.bpm <= 2000, p.bpm);
  o["tsNum"] = p.tsNum >= 1 && p.tsNum <= 64 ? Json(p.tsNum) : Json();
  o["tsDen"] = p.tsDen >= 1 && p.tsDen <= 128 ? Json(p.tsDen) : Json();
  o["loopStartPpq"] = NumberIf(Finite(p.loopStartPpq), p.loopStartPpq);
  o["loopEndPpq"] = NumberIf(Finite(p.loopEndPpq), p.loopEndPpq);
  o["samplePos"] = NumberIf(Finite(p.samplePos), p.samplePos);
  const double seconds = p.sampleRate > 0 ? p.samplePos / p.sampleRate : 0;
  o["seconds"] = NumberIf(Finite(p.samplePos) && p.sampleRate > 0 && Finite(seconds), seconds);
  o["sampleRate"] = NumberIf(p.sampleRate >= 8000 && p.sampleRate <= 768000, p.sampleRate);
  o["playing"] = p.playing;
  o["looping"] = p.looping;
  o["offline"] = p.offline;
}

}  // namespace zavro
