#include "tools/reference-app/CannedAnswers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace zavro::refapp {
namespace {

Json Answer(const Json& request) {
  Json reply;
  EXPECT_TRUE(CannedAnswer(request, reply)) << request.dump();
  return reply;
}

TEST(CannedAnswers, SongsList) {
  const Json r = Answer({{"t", "songs.list"}});
  EXPECT_EQ(r["t"], "songs.list.result");
  EXPECT_EQ(r["ok"], true);
  ASSERT_EQ(r["songs"].size(), 3u);
  for (const Json& s : r["songs"])
    for (const char* key : {"trackId", "versionId", "trackTitle", "versionTitle", "projectTitle"})
      EXPECT_TRUE(s[key].is_string()) << key;
  EXPECT_FALSE(r.contains("requestId"));
}

TEST(CannedAnswers, ALongListKeepsTheCannedSongsFirstAndTitlesInSeveralScripts) {
  const Json songs = CannedSongs(302);
  ASSERT_EQ(songs.size(), 302u);
  EXPECT_EQ(songs[0], CannedSongs()[0]);
  EXPECT_EQ(songs[2]["trackTitle"], "Caf\xC3\xA9 Lights");
  std::set<std::string> ids;
  size_t nonAscii = 0, longTitles = 0;
  for (const Json& s : songs) {
    ids.insert(s["trackId"].get<std::string>());
    const std::string title = s["trackTitle"].get<std::string>();
    nonAscii += std::any_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    longTitles += title.size() > 60;
  }
  EXPECT_EQ(ids.size(), 302u);
  EXPECT_GT(nonAscii, 150u);
  EXPECT_GT(longTitles, 10u);
  Json reply;
  ASSERT_TRUE(CannedAnswer({{"t", "song.get"}, {"trackId", "trk-gen-300"}}, reply, 302));
  EXPECT_EQ(reply["song"], songs[299]);
  ASSERT_TRUE(CannedAnswer({{"t", "songs.list"}}, reply, 0));
  EXPECT_EQ(reply["songs"], Json::array());
}

TEST(CannedAnswers, SongGetKnownAndUnknown) {
  const Json known = Answer({{"t", "song.get"}, {"trackId", "trk-demo-2"}, {"requestId", 7}});
  EXPECT_EQ(known["t"], "song.get.result");
  EXPECT_EQ(known["ok"], true);
  EXPECT_EQ(known["song"]["trackTitle"], "Glass Harbour");
  EXPECT_EQ(known["requestId"], 7);

  for (const Json& request : {Json{{"t", "song.get"}, {"trackId", "nope"}}, Json{{"t", "song.get"}, {"trackId", 5}}}) {
    const Json unknown = Answer(request);
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(unknown["error"], "not_found");
    EXPECT_EQ(unknown["message"], "ZAVRO doesn't know this song.");
  }
}

TEST(CannedAnswers, CommentsForKnownSongsOnly) {
  const Json known = Answer({{"t", "comments.get"}, {"trackId", "trk-demo-1"}, {"requestId", "a"}});
  EXPECT_EQ(known["t"], "comments.get.result");
  EXPECT_EQ(known["trackId"], "trk-demo-1");
  EXPECT_EQ(known["comments"].size(), 2u);
  EXPECT_EQ(known["requestId"], "a");
  EXPECT_TRUE(Answer({{"t", "comments.get"}})["comments"].empty());
}

TEST(CannedAnswers, OpenOnlyEchoes) {
  const Json request{{"t", "open"}, {"what", "song"}, {"trackId", "trk-demo-1"}};
  const Json r = Answer(request);
  EXPECT_EQ(r["t"], "open.result");
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["request"], request);
}

TEST(CannedAnswers, NothingForOtherMessages) {
  for (const Json& other : {Json{{"t", "playhead"}}, Json{{"t", 5}}, Json::array(), Json(), Json{{"x", 1}}}) {
    Json reply;
    EXPECT_FALSE(CannedAnswer(other, reply)) << other.dump();
  }
}

}  // namespace
}  // namespace zavro::refapp
