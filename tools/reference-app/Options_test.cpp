#include "tools/reference-app/Options.h"

#include <gtest/gtest.h>

namespace zavro::refapp {
namespace {

Options Parse(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  EXPECT_TRUE(ParseOptions(args, o, error)) << error;
  return o;
}

TEST(Options, DefaultsServeNormally) {
  const Options o = Parse({});
  EXPECT_TRUE(o.bridgeDir.empty());
  EXPECT_EQ(o.outDir, "zavro-reference-out");
  EXPECT_TRUE(o.askLive);
  EXPECT_EQ(o.liveAnswer, "live");
  EXPECT_EQ(o.misbehave, Misbehaviour::None);
  EXPECT_EQ(o.phase, Phase::Steady);
  EXPECT_EQ(o.badLength, 4194305u);
  EXPECT_EQ(o.jsonText, "[1,2,3]");
  EXPECT_EQ(o.afterMessages, 0u);
  EXPECT_FALSE(o.help);
}

TEST(Options, ValuesAndFlags) {
  const Options o = Parse({"--bridge-dir", "/tmp/b", "--out=/tmp/o", "--print-dir", "/tmp/p", "--no-live",
                           "--live-answer", "none", "--stop-live-after-frames", "7", "--signed-out",
                           "--reject-prints", "--duration", "2.5", "--exit-after-frames", "100",
                           "--exit-after-prints", "1", "--exit-after-sessions", "3", "--print-summary", "-v",
                           "--send", "{\"t\":\"account\"}", "--send=[1]", "--songs", "302"});
  EXPECT_EQ(o.bridgeDir, "/tmp/b");
  EXPECT_EQ(o.outDir, "/tmp/o");
  EXPECT_EQ(o.printDir, "/tmp/p");
  EXPECT_FALSE(o.askLive);
  EXPECT_EQ(o.liveAnswer, "none");
  EXPECT_EQ(o.stopLiveAfterFrames, 7u);
  EXPECT_FALSE(o.signedIn);
  EXPECT_TRUE(o.rejectPrints);
  EXPECT_DOUBLE_EQ(o.durationSeconds, 2.5);
  EXPECT_EQ(o.exitAfterFrames, 100u);
  EXPECT_EQ(o.exitAfterPrints, 1u);
  EXPECT_EQ(o.exitAfterSessions, 3u);
  EXPECT_TRUE(o.printSummary);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.extraMessages, (std::vector<std::string>{"{\"t\":\"account\"}", "[1]"}));
  EXPECT_EQ(o.songs, 302u);
}

TEST(Options, MisbehaviourSettings) {
  const Options o = Parse({"--misbehave", "bad-length", "--misbehave-count", "1", "--phase", "handshake",
                           "--after-messages", "20", "--after-seconds", "0.5", "--challenge-version", "-3",
                           "--error-message", "", "--bad-length", "0", "--json-text", "{\"t\":5}"});
  EXPECT_EQ(o.misbehave, Misbehaviour::BadLength);
  EXPECT_EQ(o.misbehaveCount, 1u);
  EXPECT_EQ(o.phase, Phase::Handshake);
  EXPECT_EQ(o.afterMessages, 20u);
  EXPECT_DOUBLE_EQ(o.afterSeconds, 0.5);
  EXPECT_EQ(o.challengeVersion, -3);
  EXPECT_EQ(o.errorMessage, "");
  EXPECT_EQ(o.badLength, 0u);
  EXPECT_EQ(o.jsonText, "{\"t\":5}");
}

TEST(Options, EveryMisbehaviourNameRoundTrips) {
  for (Misbehaviour m :
       {Misbehaviour::None, Misbehaviour::Version, Misbehaviour::NoVersion, Misbehaviour::ShortNonce,
        Misbehaviour::WrongProof, Misbehaviour::UpperProof, Misbehaviour::Error, Misbehaviour::ErrorNoMessage,
        Misbehaviour::Silent, Misbehaviour::NoWelcome, Misbehaviour::WelcomeEarly, Misbehaviour::DoubleChallenge,
        Misbehaviour::Garbage, Misbehaviour::BadLength, Misbehaviour::NonObject, Misbehaviour::StopReading,
        Misbehaviour::Drop}) {
    Misbehaviour back = Misbehaviour::None;
    ASSERT_TRUE(MisbehaviourFromName(MisbehaviourName(m), back)) << MisbehaviourName(m);
    EXPECT_EQ(back, m);
    // The help text lists every kind.
    if (m != Misbehaviour::None) {
      EXPECT_NE(HelpText().find(std::string("      ") + MisbehaviourName(m) + " "), std::string::npos);
    }
  }
}

TEST(Options, RefusesWhatItCannotUse) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--out"}, "--out needs a value"},
      {{"--out", ""}, "bad value for --out: \"\""},
      {{"--misbehave", "sulk"}, "bad value for --misbehave: \"sulk\""},
      {{"--phase", "later"}, "bad value for --phase: \"later\""},
      {{"--duration", "-1"}, "bad value for --duration: \"-1\""},
      {{"--duration", "nan"}, "bad value for --duration: \"nan\""},
      {{"--exit-after-frames", "12x"}, "bad value for --exit-after-frames: \"12x\""},
      {{"--exit-after-frames", "-5"}, "bad value for --exit-after-frames: \"-5\""},
      {{"--bad-length", "4294967296"}, "bad value for --bad-length: \"4294967296\""},
      {{"--no-live=1"}, "--no-live takes no value"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, o, error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, HelpFlag) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
}

}  // namespace
}  // namespace zavro::refapp
