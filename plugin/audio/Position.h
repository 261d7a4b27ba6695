#pragma once
// The position keys: the one way a transport snapshot is written into any message (to the editor,
// to the app, into print events). All thirteen keys are always present; a value the host did not
// give, or that is out of its plausible range, is written as null.
//
//   "ppq" "barStartPpq" "loopStartPpq" "loopEndPpq" "samplePos"   number when finite
//   "bpm"          number when finite and 1 <= bpm <= 2000
//   "tsNum"        integer when 1..64          "tsDen"  integer when 1..128
//   "seconds"      samplePos / sampleRate when both allow it and the quotient is finite
//   "sampleRate"   number when 8000..768000
//   "playing" "looping" "offline"   always a bool
//
// Thread-safe: touches only its arguments.

#include "common/Json.h"
#include "plugin/audio/Playhead.h"

namespace zavro {

// Sets the position keys on `object`, replacing keys of the same name and keeping all others.
void PutPosition(Json& object, const Playhead& p);

}  // namespace zavro
