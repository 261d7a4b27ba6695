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
    refapp::Options options;
    options.askLive = false;
    app_ = std::make_unique<App>(options);
    ASSERT_TRUE(app_->Start(error)) << error;
    ASSERT_NO_FATAL_FAILURE(OpenEditor());
    ASSERT_TRUE(editor_.WaitForValue(Text("linkText"), "Connected to ZAVRO", 60)) << editor_.Eval(Text("linkText"));
  }
  void TearDown() override {
    editor_.Close();
    plugin_.reset();
    if (app_) app_->Stop();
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

}  // namespace
}  // namespace zavro::e2e
