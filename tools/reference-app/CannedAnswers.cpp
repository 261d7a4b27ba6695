#include "tools/reference-app/CannedAnswers.h"

#include <string>

namespace zavro::refapp {
namespace {

Json Song(const char* trackId, const char* versionId, const char* trackTitle, const char* versionTitle,
          const char* projectTitle) {
  return Json{{"trackId", trackId},
              {"versionId", versionId},
              {"trackTitle", trackTitle},
              {"versionTitle", versionTitle},
              {"projectTitle", projectTitle}};
}

Json FindSong(const std::string& trackId) {
  for (const Json& s : CannedSongs())
    if (StringField(s, "trackId") == trackId) return s;
  return Json();
}

Json Comments(const std::string& trackId) {
  Json list = Json::array();
  if (FindSong(trackId).is_null()) return list;
  list.push_back({{"id", "c1"}, {"author", "Sam"}, {"text", "Love the chorus."}, {"ppq", 64.0},
                  {"createdAt", "2025-03-07T14:25:30Z"}});
  list.push_back({{"id", "c2"}, {"author", "Ana"}, {"text", "Bass a little loud at bar 17."}, {"ppq", 128.0},
                  {"createdAt", "2025-03-08T09:02:11Z"}});
  return list;
}

}  // namespace

Json CannedSongs() {
  return Json::array({
      Song("trk-demo-1", "ver-1a", "Night Drive", "Mix 3", "Demo Project"),
      Song("trk-demo-2", "ver-2a", "Glass Harbour", "Rough", "Demo Project"),
      Song("trk-demo-3", "ver-3b", "Caf\xC3\xA9 Lights", "Master", "Other Project"),
  });
}

bool CannedAnswer(const Json& request, Json& reply) {
  const std::string t = StringField(request, "t");
  reply = Json{{"t", t + ".result"}, {"ok", true}};
  if (request.is_object() && request.contains("requestId")) reply["requestId"] = request["requestId"];

  if (t == "songs.list") {
    reply["songs"] = CannedSongs();
    return true;
  }
  if (t == "song.get") {
    const std::string trackId = StringField(request, "trackId");
    Json song = FindSong(trackId);
    if (song.is_null()) {
      reply["ok"] = false;
      reply["error"] = "not_found";
      reply["message"] = "ZAVRO doesn't know this song.";
      reply["trackId"] = trackId;
    } else {
      reply["song"] = song;
    }
    return true;
  }
  if (t == "comments.get") {
    const std::string trackId = StringField(request, "trackId");
    reply["trackId"] = trackId;
    reply["comments"] = Comments(trackId);
    return true;
  }
  if (t == "open") {
    // An app would open its own window here; the reference app only says it would have.
    reply["request"] = request;
    return true;
  }
  reply = Json();
  return false;
}

}  // namespace zavro::refapp
