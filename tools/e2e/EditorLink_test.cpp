// The real editor end to end: the real bundle's view in our headless host under Xvfb, its page in
// the helper program, clicked through the X server, with the reference app on the link. What the
// page shows is read from the page itself; what the app got, from its message log.

#include <gtest/gtest.h>

#include "common/testing/Xvfb.h"
#include "tools/e2e/E2eRig.h"
#include "tools/headless-host/AudioRun.h"
#include "tools/headless-host/RealEditor.h"

namespace zavro::e2e {
namespace {

class EditorLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testing::EnsureDisplay(error)) << error;
    // The probe's variable is set before any plug-in thread runs.
    ASSERT_NE(host::PageProbe::Get(), nullptr);
    ASSERT_TRUE(plugin_->Open(512, error, /*hookEditor=*/false)) << error;
    app_ = std::make_unique<App>(AppOptions());
    if (!appAfterEditor_) {
      ASSERT_TRUE(app_->Start(error)) << error;
    }
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    if (appAfterEditor_) {
      ASSERT_TRUE(app_->Start(error)) << error;
    }
    ASSERT_TRUE(editor_.WaitForValue(Text("linkText"), "Connected to ZAVRO", 60)) << editor_.Eval(Text("linkText"));
  }
  void TearDown() override {
    editor_.Close();
    plugin_.reset();
    if (app_) app_->Stop();
  }

  // The app as the tests of this fixture want it.
  virtual refapp::Options AppOptions() {
    refapp::Options options;
    options.askLive = false;
    return options;
  }
  // The host plays a tone from quarter note 8 on, on an audio thread, until the returned run ends.
  std::unique_ptr<host::AudioThread> Play(const char* script = "0:locate=8,0:play", int64_t blocks = int64_t{1} << 40) {
    host::RunOptions run;
    run.blockSize = 512;
    run.blocks = blocks;
    run.realtime = true;
    run.countAllocations = false;
    run.signal = host::Signal::Tone(kRate);
    std::string error;
    EXPECT_TRUE(host::ParseTransportScript(script, kRate, run.transport, error)) << error;
    return std::make_unique<host::AudioThread>(plugin_->Instance(), run);
  }

  void OpenEditor() {
    std::string error;
    ASSERT_TRUE(editor_.Open(plugin_->Instance().Controller(), error)) << error;
    ASSERT_TRUE(editor_.WaitForPage()) << "the page did not load";
  }
  static std::string Text(const char* id) { return std::string("document.getElementById('") + id + "').textContent"; }
  // This plug-in's messages of type `type` in direction `dir` in the app's log.
  std::vector<Json> AppMessages(const char* dir, const char* type) {
    return Messages(app_->Log(), app_->ConnectionsOf("zrythm"), dir, type);
  }
  bool WaitForApp(const char* dir, const char* type, double seconds = 30) {
    return editor_.RunUntil(seconds, [&] { return !AppMessages(dir, type).empty(); });
  }

  // The app starts once the editor is open, so that what it says on connecting reaches the page.
  bool appAfterEditor_ = false;
  std::unique_ptr<Plugin> plugin_ = std::make_unique<Plugin>();
  std::unique_ptr<App> app_;
  host::RealEditor editor_;
};

TEST_F(EditorLinkTest, TheLiveButtonReachesTheAppAndThePageShowsLive) {
  ASSERT_TRUE(editor_.Click("#liveStart"));
  EXPECT_TRUE(WaitForApp("in", "live.start")) << "the app never got the live start";
  EXPECT_TRUE(editor_.WaitForValue(Text("liveState"), "live", 30)) << editor_.Eval(Text("liveState"));
  EXPECT_EQ(editor_.Eval("document.getElementById('liveStart').disabled"), "true");
  ASSERT_TRUE(editor_.Click("#liveStop"));
  EXPECT_TRUE(WaitForApp("in", "live.stop"));
  EXPECT_TRUE(editor_.WaitForValue(Text("liveState"), "idle"));
}

TEST_F(EditorLinkTest, TheSongPickerAsksTheAppAndShowsItsAnswers) {
  ASSERT_TRUE(editor_.Click("#songsList"));
  EXPECT_TRUE(WaitForApp("in", "songs.list"));
  ASSERT_TRUE(editor_.WaitForValue("document.querySelectorAll('#songs .item').length", "3", 30));
  EXPECT_EQ(editor_.Eval("document.querySelectorAll('#songs .item')[2].firstChild.textContent"), "Caf\xC3\xA9 Lights");
  ASSERT_TRUE(editor_.Click("#songs .item"));
  EXPECT_TRUE(WaitForApp("in", "song.get"));
  EXPECT_TRUE(editor_.WaitForValue(Text("songTitle"), "Night Drive", 30));
  EXPECT_EQ(editor_.Eval(Text("songMeta")), "Mix 3 \xC2\xB7 Demo Project");
  // Comments and open go to the app through the same request path.
  ASSERT_TRUE(editor_.Click("#songComments"));
  EXPECT_TRUE(editor_.WaitForValue("document.querySelectorAll('#comments .comment').length", "2", 30));
  ASSERT_TRUE(editor_.Click("#songOpen"));
  EXPECT_TRUE(editor_.WaitForValue(Text("appNote"), "Opened in ZAVRO.", 30));
  ASSERT_TRUE(editor_.Click("#songClear"));
  EXPECT_TRUE(editor_.WaitForValue(Text("songTitle"), "No song chosen"));
}

TEST_F(EditorLinkTest, APrintArmedInThePageIsAnnouncedAcceptedAndShown) {
  ASSERT_TRUE(editor_.WaitForValue("document.getElementById('printArm').disabled", "false"));
  ASSERT_TRUE(editor_.Click("#printArm"));
  ASSERT_TRUE(editor_.WaitForValue(Text("printState"), "armed", 30)) << editor_.Eval(Text("printNote"));
  host::RunOptions run;
  run.blockSize = 512;
  run.blocks = 100;
  run.countAllocations = false;
  run.signal = host::Signal::Tone(kRate);
  std::string error;
  ASSERT_TRUE(host::ParseTransportScript("0:locate=8,0:play,0.5:stop", kRate, run.transport, error)) << error;
  host::AudioThread audio(plugin_->Instance(), run);
  EXPECT_TRUE(WaitForApp("in", "print.started", 60));
  EXPECT_TRUE(WaitForApp("in", "print.ready", 120));
  ASSERT_TRUE(WaitForApp("out", "print.accepted", 120));
  audio.Join();
  const std::string accepted = StringField(AppMessages("out", "print.accepted").front(), "message", "Sent to ZAVRO.");
  EXPECT_TRUE(editor_.WaitForValue(Text("printNote"), accepted, 30)) << editor_.Eval(Text("printNote"));
  EXPECT_EQ(editor_.Eval(Text("printState")), "idle");
  // The print's start is offered as the alignment.
  EXPECT_EQ(editor_.Eval("document.getElementById('alignFromPrint').disabled"), "false");
}

TEST_F(EditorLinkTest, AnEditorReopenedWhileLinkedShowsTheCurrentStateAtOnce) {
  ASSERT_TRUE(editor_.Click("#liveStart"));
  ASSERT_TRUE(editor_.WaitForValue(Text("liveState"), "live", 30));
  const pid_t first = editor_.HelperPid();
  editor_.Close();
  ASSERT_NO_FATAL_FAILURE(OpenEditor());
  EXPECT_NE(editor_.HelperPid(), first);
  // Right after the first paint, without waiting for another update.
  EXPECT_EQ(editor_.Eval(Text("liveState")), "live");
  EXPECT_EQ(editor_.Eval(Text("linkText")), "Connected to ZAVRO");
}

TEST_F(EditorLinkTest, TheAccountsLabelShows) {
  EXPECT_TRUE(editor_.WaitForValue(Text("account"), "Signed in as Reference App")) << editor_.Eval(Text("account"));
}

// Mark says where it marked; Space from the host afterwards marks nothing more (the button keeps
// no keyboard focus).
TEST_F(EditorLinkTest, MarkShowsWhereItMarkedAndTheHostsSpaceDoesNotMarkAgain) {
  const auto audio = Play();
  ASSERT_TRUE(editor_.WaitForValue(Text("playPos") + "!=='–'", "true", 30));
  editor_.Window().TakeFocus();
  ASSERT_TRUE(editor_.Click("#mark"));
  ASSERT_TRUE(WaitForApp("in", "live.mark"));
  EXPECT_TRUE(editor_.WaitForValue(Text("markNote") + ".startsWith('Marked at ')", "true")) << editor_.Eval(Text("markNote"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor_.Window().PressKey("space"));
  std::vector<std::string> keys;
  editor_.RunUntil(5, [&] {
    for (std::string& k : editor_.Window().KeysReceived()) keys.push_back(std::move(k));
    return keys.size() >= 3;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"space", "space", "space"})) << "the host's Space went elsewhere";
  editor_.Run(0.5);  // the app's log is flushed about every 200 ms
  EXPECT_EQ(AppMessages("in", "live.mark").size(), 1u);
}

TEST_F(EditorLinkTest, APrintCancelledInTheEditorSaysSo) {
  ASSERT_TRUE(editor_.WaitForValue("document.getElementById('printArm').disabled", "false"));
  ASSERT_TRUE(editor_.Click("#printArm"));
  const auto audio = Play();
  ASSERT_TRUE(editor_.WaitForValue(Text("printState"), "recording", 30)) << editor_.Eval(Text("printNote"));
  ASSERT_TRUE(editor_.Click("#printCancel"));
  EXPECT_TRUE(editor_.WaitForValue(Text("printNote"), "The print was cancelled in the ZAVRO plug-in's editor.", 30))
      << editor_.Eval(Text("printNote"));
  EXPECT_TRUE(WaitForApp("in", "print.failed"));
}

// An app that is signed out, answers a question nobody asked right after connecting, and has 302
// songs (titles in several scripts).
class EditorLinkOtherAppTest : public EditorLinkTest {
 protected:
  EditorLinkOtherAppTest() { appAfterEditor_ = true; }
  refapp::Options AppOptions() override {
    refapp::Options options = EditorLinkTest::AppOptions();
    options.signedIn = false;
    options.songs = 302;
    options.extraMessages = {
        R"({"t":"song.get.result","ok":true,"song":{"trackId":"x","versionId":"y","trackTitle":"Song nobody picked",)"
        R"("versionTitle":"","projectTitle":""}})"};
    return options;
  }
};

TEST_F(EditorLinkOtherAppTest, ThePageHintsAtSigningInIgnoresTheUnaskedAnswerAndListsEverySong) {
  EXPECT_TRUE(editor_.WaitForValue(Text("account"), "Not signed in. Sign in to ZAVRO in the app."))
      << editor_.Eval(Text("account"));
  // The unasked answer reached the page, which set no song.
  ASSERT_TRUE(editor_.RunUntil(30, [&] {
    for (const std::string& script : editor_.Probe()->Scripts()) {
      if (script.find("Song nobody picked") != std::string::npos) return true;
    }
    return false;
  })) << "the app's unasked answer never reached the page";
  // The page's own request and its answer come after it: by then a song.set would have been made.
  ASSERT_TRUE(editor_.Click("#songsList"));
  ASSERT_TRUE(editor_.WaitForValue("document.querySelectorAll('#songs .item').length", "302", 30));
  EXPECT_EQ(editor_.Eval(Text("songTitle")), "No song chosen");
  std::vector<uint8_t> state;
  ASSERT_TRUE(plugin_->Instance().SaveState(state));
  EXPECT_EQ(std::string(state.begin(), state.end()).find("nobody"), std::string::npos) << "the unasked song was saved";
  // A song far down the list, picked after a search.
  editor_.Eval("(function(){const f=document.getElementById('songFilter');f.value='zürich 295';"
               "f.dispatchEvent(new Event('input'));})()");
  ASSERT_TRUE(editor_.WaitForValue("document.querySelectorAll('#songs .item').length", "1"));
  ASSERT_TRUE(editor_.Click("#songs .item"));
  EXPECT_TRUE(editor_.WaitForValue(Text("songTitle"), "Zürich Nights 295", 30));
}

}  // namespace
}  // namespace zavro::e2e
