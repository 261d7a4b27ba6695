#pragma once
// The song a track belongs to, as the plug-in keeps it: exactly five string keys, each cut to its
// byte limit (Clip); an absent or non-string field is the empty string. One rule for a song the
// page sets ("song.set") and one restored with the host's project, so that a project saved by
// anything else shows and travels like a fresh choice.
//
//   "trackId" 64, "versionId" 64, "trackTitle" 200, "versionTitle" 200, "projectTitle" 200 bytes
//
// Pure, any thread.

#include "common/Json.h"

namespace zavro {

// The song made of `fields` (an object with the keys above; anything else gives empty strings).
Json SongFrom(const Json& fields);

}  // namespace zavro
