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

Json FindSong(const std::string& trackId, size_t songs) {
  for (const Json& s : CannedSongs(songs))
    if (StringField(s, "trackId") == trackId) return s;
  return Json();
}

// A generated song's title: a word of one of several scripts, a number, and now and then a long tail.
std::string GeneratedTitle(size_t i) {
  static const char* const kWords[] = {"Señor Mañana", "Été Brûlé",     "Жара",        "Ωδή",         "東京の夜",
                                       "ليل",          "Glass Harbour", "Zürich Nights", "Cafe Lights"};
  std::string title = std::string(kWords[i % (sizeof kWords / sizeof kWords[0])]) + " " + std::to_string(i);
  if (i % 17 == 0) title += " (extended mix, live at the harbour, remastered for the second edition)";
  return title;
}

}  // namespace

Json CannedSongs(size_t count) {
  Json songs = Json::array({
      Song("trk-demo-1", "ver-1a", "Night Drive", "Mix 3", "Demo Project"),
      Song("trk-demo-2", "ver-2a", "Glass Harbour", "Rough", "Demo Project"),
      Song("trk-demo-3", "ver-3b", "Caf\xC3\xA9 Lights", "Master", "Other Project"),
  });
  for (size_t i = songs.size(); i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    songs.push_back(Song(("trk-gen-" + n).c_str(), ("ver-gen-" + n).c_str(), GeneratedTitle(i + 1).c_str(),
                         i % 3 ? "Mix 1" : "Master", i % 2 ? "Catalogue A" : "Catalogue B"));
  }
  if (songs.size() > count) songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(count), songs.end());
  return songs;
}

namespace {

Json Comments(const std::string& trackId) {
  Json list = Json::array();
  if (FindSong(trackId, 3).is_null()) return list;
  list.push_back({{"id", "c1"}, {"author", "Sam"}, {"text", "Love the chorus."}, {"ppq", 64.0},
                  {"createdAt", "2025-03-07T14:25:30Z"}});
  list.push_back({{"id", "c2"}, {"author", "Ana"}, {"text", "Bass a little loud at bar 17."}, {"ppq", 128.0},
                  {"createdAt", "2025-03-08T09:02:11Z"}});
  return list;
}

}  // namespace

bool CannedAnswer(const Json& request, Json& reply, size_t songs) {
  const std::string t = StringField(request, "t");
  reply = Json{{"t", t + ".result"}, {"ok", true}};
  if (request.is_object() && request.contains("requestId")) reply["requestId"] = request["requestId"];

  if (t == "songs.list") {
    reply["songs"] = CannedSongs(songs);
    return true;
  }
  if (t == "song.get") {
    const std::string trackId = StringField(request, "trackId");
    Json song = FindSong(trackId, songs);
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
