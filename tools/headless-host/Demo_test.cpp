// The command line of zavro-headless-host and whole short demo runs against the real bundles: the
// test bundle, whose editor the demo reads through its hooks, and the shipped one, which has none.

#include "tools/headless-host/Demo.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "common/testing/TempDir.h"

namespace zavro::host {
namespace {

TEST(DemoOptionsTest, ParsesGoodAndRejectsBadArguments) {
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{}, true},
      {{"--help"}, true},
      {{"--host-name", "Bitwig Studio", "--expect-host", "Bitwig Studio", "--seconds", "0.5", "--block", "0"}, true},
      {{"--double", "--in-place", "--channels", "1", "--max-block", "64", "--transport", "0:play", "--no-app"}, true},
      {{"--channels", "3"}, false},
      {{"--block", "-1"}, false},
      {{"--block", "1.5"}, false},
      {{"--seconds"}, false},
      {{"--sample-rate", "fast"}, false},
      {{"--frobnicate", "1"}, false},
      {{"stray"}, false},
  };
  for (const auto& c : cases) {
    DemoOptions o;
    bool help = false;
    std::string error;
    EXPECT_EQ(ParseDemoOptions(c.args, o, help, error), c.ok) << (c.args.empty() ? "" : c.args[0]);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  DemoOptions o;
  bool help = false;
  std::string error;
  ASSERT_TRUE(ParseDemoOptions({"--channels", "1", "--double", "--help"}, o, help, error));
  EXPECT_TRUE(help);
  EXPECT_EQ(o.channels, 1);
  EXPECT_TRUE(o.sample64);
  EXPECT_NE(DemoUsage("B").find("--expect-host"), std::string::npos);
}

TEST(DemoTest, AShortRunOverAWavFileHoldsEveryCheckAndReadsTheRecognisedHost) {
  // A mono WAV file: the demo feeds it to both channels.
  const testing::TempDir tmp("zavro-demo");
  ASSERT_FALSE(tmp.Path().empty());
  const std::string path = tmp.File("signal.wav");
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> samples(4800);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);

  DemoOptions o;
  o.bundle = ZAVRO_TEST_BUNDLE;
  o.seconds = 0.25;
  o.blockSize = 700;
  o.maxBlock = 512;
  o.signalFile = path;
  o.hostName = "REAPER";
  o.expectHost = "REAPER";
  o.withApp = false;
  std::ostringstream out;
  EXPECT_EQ(RunDemo(o, out), 0) << out.str();
  EXPECT_NE(out.str().find("bit-exact"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\"REAPER\", format \"VST3\""), std::string::npos) << out.str();

  o.expectHost = "Logic Pro";
  std::ostringstream mismatch;
  EXPECT_EQ(RunDemo(o, mismatch), 1) << mismatch.str();
  unlink(path.c_str());
  o.bundle = "/nonexistent/ZAVRO.vst3";
  std::ostringstream missing;
  EXPECT_EQ(RunDemo(o, missing), 2);
}

// What ships has no test hooks: the demo plays it all the same, says the editor step cannot look,
// and cannot vouch for an expected host name without the app.
TEST(DemoTest, TheShippedBundleHoldsEveryCheckWithoutItsEditorStep) {
  DemoOptions o;
  o.bundle = ZAVRO_BUNDLE;
  o.seconds = 0.1;
  o.withApp = false;
  std::ostringstream out;
  EXPECT_EQ(RunDemo(o, out), 0) << out.str();
  EXPECT_NE(out.str().find("not observable (this bundle has no test hooks)"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("bit-exact"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("its saved state is identical"), std::string::npos) << out.str();

  o.expectHost = "ardour";
  std::ostringstream unseen;
  EXPECT_EQ(RunDemo(o, unseen), 1) << unseen.str();
}

}  // namespace
}  // namespace zavro::host
