#pragma once
// The host transport as seen by one audio callback. A plain value, copied everywhere.
//
// A quiet NaN in one of the six position fields, and 0 in sampleRate, tsNum or tsDen, mean "the
// host did not say". Nothing here is validated: readers test what they use (see Position.h).

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "plugin/audio/TransportAdvance.h"

namespace zavro {

struct Playhead {
  double ppq = std::numeric_limits<double>::quiet_NaN();           // position of the first frame, quarter notes
  double barStartPpq = std::numeric_limits<double>::quiet_NaN();   // start of the current bar
  double bpm = std::numeric_limits<double>::quiet_NaN();           // quarter notes per minute
  double samplePos = std::numeric_limits<double>::quiet_NaN();     // timeline position of the first frame, samples
  double loopStartPpq = std::numeric_limits<double>::quiet_NaN();
  double loopEndPpq = std::numeric_limits<double>::quiet_NaN();
  double sampleRate = 0;
  int32_t tsNum = 0;
  int32_t tsDen = 0;
  bool playing = false;
  bool looping = false;
  bool offline = false;  // the host renders faster than real time
};

static_assert(std::is_trivially_copyable_v<Playhead>);

// "Finite": neither NaN nor infinite.
inline bool Finite(double v) { return std::isfinite(v); }

// The snapshot moved forward by `frames` frames (AdvanceTransport): ppq by the tempo when ppq, bpm
// and the sample rate allow it, samplePos when it is known. Every other field is copied.
inline Playhead Advanced(const Playhead& p, double frames) {
  Playhead s = p;
  const TransportPosition next = AdvanceTransport({p.ppq, p.samplePos}, frames, p.bpm, p.sampleRate);
  s.ppq = next.ppq;
  s.samplePos = next.samplePos;
  return s;
}

}  // namespace zavro
