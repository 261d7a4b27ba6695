#pragma once
// How far the host's transport moves within a block, at the block's constant tempo.
//
// Every piece of the plug-in that cuts a host block into smaller ones stamps each piece with the
// position of its first frame: the framework's slices of a block larger than its buffers
// (framework::ITimeInfo), the live stream's blocks of 512 frames and the print recorder's end of a
// callback (Playhead, through Advanced). They all move the transport with this one function, so
// that the positions they stamp agree to the bit.
//
// Real-time: arithmetic only.

#include <cmath>

namespace zavro {

// The musical and the timeline position of one frame.
struct TransportPosition {
  double ppq;        // quarter notes
  double samplePos;  // samples
};

// `at`, `frames` frames later:
//   ppq        + bpm / 60 * (frames / sampleRate), when ppq and bpm are finite, bpm is above 0 and
//              sampleRate is above 0; unchanged otherwise (no usable tempo: the position is held)
//   samplePos  + frames, when it is finite and not negative; unchanged otherwise (a negative or
//              non-finite position is an unknown one)
inline TransportPosition AdvanceTransport(TransportPosition at, double frames, double bpm, double sampleRate) {
  TransportPosition next = at;
  if (std::isfinite(at.ppq) && std::isfinite(bpm) && bpm > 0 && sampleRate > 0) {
    next.ppq = at.ppq + (bpm / 60.0) * (frames / sampleRate);
  }
  if (std::isfinite(at.samplePos) && at.samplePos >= 0) next.samplePos = at.samplePos + frames;
  return next;
}

}  // namespace zavro
