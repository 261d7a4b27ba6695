// What the real page shows and sends, in the real helper under Xvfb: long titles, a long song list
// with its search, answers nobody asked for, and whatever a restored project holds. The app's
// answers are given to the page as the plug-in gives them (ZAVRO.receive); the commands the page
// sends are read back from the helper's page messages. tools/e2e has the same with the app.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/headless-host/EditorFixture.h"
#include "tools/reference-app/CannedAnswers.h"

namespace zavro::host {
namespace {

class EditorPageTest : public EditorFixture {
 protected:
  // The commands of type `cmd` the page sent since `from` commands.
  std::vector<Json> CommandsOf(const std::string& cmd, size_t from = 0) {
    std::vector<Json> all = Commands(), found;
    for (size_t i = from; i < all.size(); ++i) {
      if (StringField(all[i], "cmd") == cmd) found.push_back(all[i]);
    }
    return found;
  }
  std::string Js(const std::string& script) { return editor_.Eval(script); }
};

TEST_F(EditorPageTest, ALongTitleKeepsToItsPanelAndShowsWholeOnHover) {
  OpenPage();
  const std::string title(120, 'W');
  ASSERT_EQ(Js("send({cmd:'song.set',trackId:'t1',trackTitle:'" + title + "',versionTitle:'" + title + "'}); 'sent'"),
            "sent");
  ASSERT_TRUE(editor_.WaitForValue(TextOf("songTitle"), title));
  for (const auto& [w, h] : {std::pair{640, 420}, std::pair{480, 320}, std::pair{1600, 1200}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    editor_.Resize(w, h);
    ASSERT_TRUE(editor_.WaitForValue("innerWidth", std::to_string(w)));
    // No point of the neighbouring panel shows the title, and the title does not leave its own.
    EXPECT_EQ(Js("(function(){const t=document.getElementById('timePanel').getBoundingClientRect(),"
                 "s=document.getElementById('songPanel').getBoundingClientRect(),hits=[];"
                 "for(const id of ['songTitle','songMeta']){const r=document.getElementById(id).getBoundingClientRect();"
                 "for(let x=t.left+2;x<t.right;x+=8){const e=document.elementFromPoint(x,r.top+r.height/2);"
                 "if(e&&(e.id===id||e.parentElement&&e.parentElement.id===id))hits.push(id+'@'+Math.round(x));}}"
                 "return hits.join(' ');})()"),
              "");
    EXPECT_EQ(Js("document.getElementById('songTitle').title"), title) << "the whole title on hover";
    EXPECT_EQ(Js("document.getElementById('songMeta').title"), title);
  }
}

TEST_F(EditorPageTest, TheSongPickerUsesTheWindowAndFindsSongsWhateverTheirCaseAndAccents) {
  OpenPage();
  const Json songs = refapp::CannedSongs(302);
  for (const auto& [w, h] : {std::pair{480, 320}, std::pair{1600, 1200}, std::pair{640, 420}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    editor_.Resize(w, h);
    ASSERT_TRUE(editor_.WaitForValue("innerWidth", std::to_string(w)));
    // "Choose…" as a click on it does (it is enabled only with the app), then the app's answer.
    Js("document.getElementById('songsList').onclick(); 0");
    Receive({{"t", "songs.list.result"}, {"ok", true}, {"songs", songs}});
    ASSERT_TRUE(editor_.WaitForValue("document.querySelectorAll('#songs .item').length", "302"));
    // The list fills the window between the header and the footer, and lies inside it.
    EXPECT_EQ(Js("(function(){const l=document.getElementById('songs').getBoundingClientRect(),"
                 "top=document.querySelector('header').getBoundingClientRect().bottom,"
                 "bottom=document.querySelector('footer').getBoundingClientRect().top,"
                 "row=document.querySelector('#songs .item').getBoundingClientRect().height;"
                 "const p=[];if(l.top<top-1||l.bottom>bottom+1)p.push('outside');"
                 "if(l.height<0.6*(bottom-top))p.push('height '+l.height+' of '+(bottom-top));"
                 "if(l.height<5*row)p.push('fewer than 5 rows');return p.join(', ');})()"),
              "");
    // Typed for real into the search field: case and accents do not matter.
    ASSERT_TRUE(editor_.Click("#songFilter"));
    ASSERT_TRUE(editor_.FieldHasTheKeyboard("songFilter"));
    for (const auto& [typed, findsTrack] : {std::pair{"cafe", "trk-demo-3"}, std::pair{"zurich", "trk-gen-7"},
                                            std::pair{"night drive", "trk-demo-1"}}) {
      Js("document.getElementById('songFilter').value=''; 0");
      ASSERT_TRUE(editor_.Window().Type(typed));
      ASSERT_TRUE(editor_.WaitForValue("document.getElementById('songFilter').value", typed));
      const std::string shown = "[...document.querySelectorAll('#songs .item')]";
      EXPECT_TRUE(editor_.WaitForValue(shown + ".some(b=>b.dataset.trackId==='" + std::string(findsTrack) + "')", "true"))
          << typed;
      EXPECT_EQ(Js(shown + ".every(b=>b.title.normalize('NFD').replace(/\\p{M}/gu,'').toLowerCase().includes('" +
                   std::string(typed).substr(0, 4) + "'))"),
                "true")
          << typed;
      EXPECT_LT(std::stoi(Js(shown + ".length")), 302) << typed;
    }
    ASSERT_TRUE(editor_.Window().PressKey("Escape"));
    // Other scripts fold their case too.
    Js("(function(){const f=document.getElementById('songFilter');f.value='ЖАРА';f.dispatchEvent(new Event('input'));})()");
    EXPECT_EQ(Js("[...document.querySelectorAll('#songs .item')].every(b=>b.title.startsWith('Жара'))&&"
                 "document.querySelectorAll('#songs .item').length>20"),
              "true");
    Js("document.getElementById('pickerClose').onclick(); 0");
  }
}

// The app's answers count only for the page's own outstanding requests (the newest of its kind,
// not cleared since). Each row: the page's requests, then the answers as the app gives them, and
// the songs the page then set.
TEST_F(EditorPageTest, ThePageTakesOnlyTheAnswersItWaitsFor) {
  OpenPage();
  auto song = [](const char* trackId) {
    return Json{{"trackId", trackId}, {"versionId", "v"}, {"trackTitle", std::string("Title ") + trackId},
                {"versionTitle", ""}, {"projectTitle", ""}};
  };
  auto answer = [&](const char* trackId, Json requestId = nullptr) {
    Json a{{"t", "song.get.result"}, {"ok", true}, {"song", song(trackId)}};
    if (!requestId.is_null()) a["requestId"] = requestId;
    return a;
  };
  auto askFor = [&](const char* trackId) {
    const size_t before = Commands().size();
    Js(std::string("request({t:'song.get',trackId:'") + trackId + "'}); 0");
    const std::vector<Json> requests = CommandsOf("request", before);
    return requests.empty() ? Json() : requests.back()["msg"]["requestId"];
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> set;  // the track ids of the song.set commands that follow
  };
  const Case cases[] = {
      {"an answer nobody asked for", [&] { Receive(answer("nobody")); }, {}},
      {"the answer asked for", [&] { askFor("a"); Receive(answer("a")); }, {"a"}},
      {"the same answer again", [&] { Receive(answer("a")); }, {}},
      {"an answer after Clear",
       [&] {
         askFor("b");
         ASSERT_TRUE(editor_.Click("#songClear"));
         Receive(answer("b"));
       },
       {}},
      {"an older request's answer, by its id",
       [&] {
         const Json first = askFor("c");
         const Json second = askFor("d");
         Receive(answer("c", first));
         Receive(answer("d", second));
       },
       {"d"}},
      {"an older request's answer, without ids",
       [&] {
         askFor("e");
         askFor("f");
         Receive(answer("e"));
         Receive(answer("f"));
       },
       {"f"}},
      {"an id that is not the page's", [&] { askFor("g"); Receive(answer("g", 999999)); }, {}},
      {"a songs list nobody asked for",
       [&] { Receive({{"t", "songs.list.result"}, {"ok", true}, {"songs", refapp::CannedSongs()}}); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Commands().size();
    c.run();
    std::vector<std::string> set;
    for (const Json& cmd : CommandsOf("song.set", before)) set.push_back(StringField(cmd, "trackId"));
    EXPECT_EQ(set, c.set);
  }
  EXPECT_EQ(Js("document.querySelectorAll('#songs .item').length"), "0");
}

// Whatever a project saved elsewhere holds in its song shows as text: only strings, clipped as a
// chosen song is. Through the real path: the host restores the state, the plug-in sends the page.
TEST_F(EditorPageTest, ARestoredSongShowsOnlyItsTexts) {
  OpenPage();
  const std::string longTitle(300, 'L');
  const std::string text = R"({"alignment":{"startPpq":4,"source":{"x":1}},"song":{"trackId":"t9","trackTitle":{"a":1},)"
                           R"("versionTitle":[1,2],"projectTitle":")" + longTitle + R"("},"v":1})";
  std::vector<uint8_t> chunk(4);
  const auto length = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
  chunk.insert(chunk.end(), text.begin(), text.end());
  chunk.insert(chunk.end(), {0, 0, 0, 0});  // the framework's bypass flag
  ASSERT_EQ(instance_->LoadState(chunk), kResultOk);
  ASSERT_TRUE(editor_.WaitForValue(TextOf("songTitle"), "t9"));
  EXPECT_EQ(Text("songMeta"), longTitle.substr(0, 200));
  EXPECT_EQ(Js("document.body.innerText.includes('[object')"), "false");
  EXPECT_EQ(Text("alignText"), "Song starts at 4.00 qn");
}

}  // namespace
}  // namespace zavro::host
