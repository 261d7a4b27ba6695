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

#include <cstddef>

#include "common/Json.h"

namespace zavro::refapp {

// True with `reply` set when `request` is one of the four requests above; "songs.list" lists
// CannedSongs(songs).
[[nodiscard]] bool CannedAnswer(const Json& request, Json& reply, size_t songs = 3);

// The canned songs: the three first (their ids and titles are what tests may rely on), then, up to
// `count`, generated ones titled in several scripts (Latin with accents, Cyrillic, Greek, Japanese,
// Arabic), some of them long, as a producer's catalogue is.
Json CannedSongs(size_t count = 3);

}  // namespace zavro::refapp
