#pragma once
// Small fixed answers to the requests the plug-in's editor forwards to the app. The reply types are
// the app's own: the request's "t" plus ".result", with "ok" and, when the request carried one,
// its "requestId" echoed so a page can match answers to questions.
//
//   "songs.list"    -> {"t":"songs.list.result","ok":true,"songs":[song...]}
//   "song.get"      -> {"t":"song.get.result","ok":true,"song":song} for a known "trackId",
//                      {"ok":false,"error":"not_found","message":...} otherwise
//   "comments.get"  -> {"t":"comments.get.result","ok":true,"trackId":...,"comments":[...]}
//   "open"          -> {"t":"open.result","ok":true,"request":the request} (nothing is opened)
// where song = {"trackId","versionId","trackTitle","versionTitle","projectTitle"}.
// Pure functions, any thread.

#include "common/Json.h"

namespace zavro::refapp {

// True with `reply` set when `request` is one of the four requests above.
[[nodiscard]] bool CannedAnswer(const Json& request, Json& reply);

// The canned songs (their count and ids are what tests may rely on).
Json CannedSongs();

}  // namespace zavro::refapp
