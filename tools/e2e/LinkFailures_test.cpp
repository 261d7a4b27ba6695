// How the plug-in in the real bundle takes a misbehaving app and an unsafe bridge folder: the link
// state and detail its editor shows, and the pause before the next attempt.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/e2e/E2eRig.h"

namespace zavro::e2e {
namespace {

using refapp::Misbehaviour;
using refapp::Phase;

constexpr char kVersionText[] = "This ZAVRO app speaks a different link version. Update ZAVRO and the plugin.";
constexpr char kImpostorText[] = "Something other than ZAVRO answered on the link.";

std::string Token() { return BridgeDir() + "/token"; }

// Puts the shared bridge folder back the way the app keeps it, whatever a case did to it.
void RestoreBridge() {
  const std::string dir = BridgeDir();
  if (lchown(dir.c_str(), getuid(), getgid()) != 0 && errno != ENOENT) ADD_FAILURE() << "lchown " << dir;
  if (chmod(dir.c_str(), 0700) != 0 && errno != ENOENT) ADD_FAILURE() << "chmod " << dir;
  struct stat st;
  if (lstat(Token().c_str(), &st) == 0 && !S_ISREG(st.st_mode)) unlink(Token().c_str());
  if (lstat(Token().c_str(), &st) == 0 &&
      (lchown(Token().c_str(), getuid(), getgid()) != 0 || chmod(Token().c_str(), 0600) != 0))
    ADD_FAILURE() << "cannot restore " << Token();
}

class LinkFailure : public ::testing::Test {
 protected:
  void TearDown() override {
    app.reset();
    RestoreBridge();
  }
  void OpenPlugin() {
    std::string error;
    ASSERT_TRUE(plugin.Open(512, error)) << error;
  }
  void StartApp(const refapp::Options& options) {
    app = std::make_unique<App>(options);
    std::string error;
    ASSERT_TRUE(app->Start(error)) << error;
  }
  void WaitLink(const std::string& state, const std::string& detail) {
    PageView& view = plugin.View();
    EXPECT_TRUE(WaitFor(60, [&] { return view.LinkState() == state && view.LinkDetail() == detail; }))
        << "link: " << view.LinkState() << " \"" << view.LinkDetail() << "\"";
  }

  Plugin plugin;
  std::unique_ptr<App> app;
};

// ---- The app misbehaves -------------------------------------------------------------------------

enum class Outcome {
  Refused,           // "refused" with the detail
  EndsUnwelcomed,    // the session ends during the handshake: one "no-app" message, never connected
  EndsAfterWelcome,  // "connected", then "no-app"
  StaysConnected,    // the fault is ignored
};

struct FaultRow {
  const char* name;
  Misbehaviour misbehave;
  Phase phase;
  Outcome outcome;
  const char* detail;
};
// Test listings show a row by its name.
void PrintTo(const FaultRow& r, std::ostream* os) { *os << r.name; }

const char* const kErrorText = "ZAVRO refused this plugin on purpose (reference app test).";

const FaultRow kFaults[] = {
    {"OtherVersion", Misbehaviour::Version, Phase::Handshake, Outcome::Refused, kVersionText},
    {"NoVersion", Misbehaviour::NoVersion, Phase::Handshake, Outcome::Refused, kVersionText},
    {"ShortNonce", Misbehaviour::ShortNonce, Phase::Handshake, Outcome::Refused, kVersionText},
    {"WrongProof", Misbehaviour::WrongProof, Phase::Handshake, Outcome::Refused, kImpostorText},
    {"UppercaseProof", Misbehaviour::UpperProof, Phase::Handshake, Outcome::Refused, kImpostorText},
    {"Error", Misbehaviour::Error, Phase::Handshake, Outcome::Refused, kErrorText},
    {"ErrorWithoutMessage", Misbehaviour::ErrorNoMessage, Phase::Handshake, Outcome::Refused,
     "ZAVRO refused the plugin."},
    {"WelcomeBeforeChallenge", Misbehaviour::WelcomeEarly, Phase::Handshake, Outcome::EndsUnwelcomed, ""},
    {"SecondChallenge", Misbehaviour::DoubleChallenge, Phase::Handshake, Outcome::EndsUnwelcomed, ""},
    {"NonObjectInHandshake", Misbehaviour::NonObject, Phase::Handshake, Outcome::EndsUnwelcomed, ""},
    {"BadLengthInHandshake", Misbehaviour::BadLength, Phase::Handshake, Outcome::EndsUnwelcomed, ""},
    {"SilentApp", Misbehaviour::Silent, Phase::Handshake, Outcome::EndsUnwelcomed, ""},  // 5 s deadline
    {"GarbageInHandshake", Misbehaviour::Garbage, Phase::Handshake, Outcome::StaysConnected, ""},
    {"NonObjectLater", Misbehaviour::NonObject, Phase::Steady, Outcome::EndsAfterWelcome, ""},
    {"BadLengthLater", Misbehaviour::BadLength, Phase::Steady, Outcome::EndsAfterWelcome, ""},
    {"Dropped", Misbehaviour::Drop, Phase::Steady, Outcome::EndsAfterWelcome, ""},
    {"GarbageLater", Misbehaviour::Garbage, Phase::Steady, Outcome::StaysConnected, ""},
};

class AppFault : public LinkFailure, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(AppFault, EditorShowsTheResultingLinkState) {
  const FaultRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenPlugin());  // first, so that the editor sees every change
  refapp::Options options;
  options.misbehave = row.misbehave;
  options.phase = row.phase;
  options.askLive = false;
  // Without audio the plug-in writes nothing after the welcome, so a steady fault comes by time,
  // in a write of its own.
  options.afterMessages = 0;
  options.afterSeconds = 0.3;
  ASSERT_NO_FATAL_FAILURE(StartApp(options));
  PageView& view = plugin.View();
  Clock::time_point at;
  size_t connected = 0;

  switch (row.outcome) {
    case Outcome::Refused:
      WaitLink("refused", row.detail);
      EXPECT_EQ(view.CountLink("connected"), 0);
      break;
    case Outcome::EndsUnwelcomed:
      // The editor's first state says "no-app"; the ended session sends one more.
      EXPECT_TRUE(WaitFor(60, [&] { return view.CountLink("no-app") >= 2; })) << view.LinkTrace();
      EXPECT_EQ(view.LinkDetail(), "");
      EXPECT_EQ(view.CountLink("connected"), 0);
      EXPECT_EQ(view.CountLink("refused"), 0);
      break;
    case Outcome::EndsAfterWelcome:
      ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "connected", at, &connected); })) << view.LinkTrace();
      EXPECT_TRUE(WaitFor(60, [&] { return view.FindLink(connected + 1, "no-app", at); })) << view.LinkTrace();
      EXPECT_EQ(view.LinkDetail(), "");
      break;
    case Outcome::StaysConnected: {
      ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "connected", at); })) << view.LinkTrace();
      // Once the garbage went out, the link still carries a request and its answer both ways.
      auto garbageSent = [&] {
        for (const Json& line : app->Log()) {
          if (StringField(line, "kind") == "raw" && StringField(line, "what") == "garbage") return true;
        }
        return false;
      };
      ASSERT_TRUE(WaitFor(60, garbageSent));
      plugin.Command(R"({"cmd":"request","msg":{"t":"songs.list","requestId":"r1"}})");
      EXPECT_TRUE(WaitFor(60, [&] { return !view.LastValue("songs.list.result").is_null(); }));
      EXPECT_EQ(view.LinkState(), "connected");
      EXPECT_EQ(view.CountLink("no-app"), 1);  // the editor's first state only
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceApp, AppFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return info.param.name; });

// ---- The bridge folder is not safe --------------------------------------------------------------

enum class Damage {
  FolderMode0750,
  FolderMode0701,
  FolderOfAnotherUser,
  KeyUppercase,
  KeyTooShort,
  KeyMode0640,
  KeyOfAnotherUser,
  KeyIsALink,
  SocketIsAFile,        // with no app running
  SocketNobodyListens,  // with no app running
};

struct BridgeRow {
  const char* name;
  Damage damage;
  const char* state;
  const char* detail;
};
// Test listings show a row by its name.
void PrintTo(const BridgeRow& r, std::ostream* os) { *os << r.name; }

const BridgeRow kBridge[] = {
    {"FolderMode0750", Damage::FolderMode0750, "insecure", "ZAVRO's link folder is readable by other users."},
    {"FolderMode0701", Damage::FolderMode0701, "insecure", "ZAVRO's link folder is readable by other users."},
    {"FolderOfAnotherUser", Damage::FolderOfAnotherUser, "insecure", "ZAVRO's link folder belongs to another user."},
    {"KeyUppercase", Damage::KeyUppercase, "insecure", "ZAVRO's link key is malformed."},
    {"KeyTooShort", Damage::KeyTooShort, "insecure", "ZAVRO's link key is malformed."},
    {"KeyMode0640", Damage::KeyMode0640, "insecure", "ZAVRO's link key is readable by other users."},
    {"KeyOfAnotherUser", Damage::KeyOfAnotherUser, "insecure", "ZAVRO's link key belongs to another user."},
    {"KeyIsALink", Damage::KeyIsALink, "insecure", "ZAVRO's link key is not a regular file."},
    {"SocketIsAFile", Damage::SocketIsAFile, "insecure", "ZAVRO's link socket isn't yours."},
    {"SocketNobodyListens", Damage::SocketNobodyListens, "no-app", ""},
};

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Another user's id for the ownership cases; only root can give files away.
constexpr uid_t kOtherUser = 65534;

class UnsafeBridge : public LinkFailure, public ::testing::WithParamInterface<BridgeRow> {
 protected:
  // Leaves the folder in the damaged state; false when this machine cannot make it.
  bool Inflict(Damage d) {
    const std::string dir = BridgeDir();
    const std::string token = Token();
    switch (d) {
      case Damage::FolderMode0750: return chmod(dir.c_str(), 0750) == 0;
      case Damage::FolderMode0701: return chmod(dir.c_str(), 0701) == 0;
      case Damage::FolderOfAnotherUser: return getuid() == 0 && lchown(dir.c_str(), kOtherUser, kOtherUser) == 0;
      case Damage::KeyUppercase: return WriteText(token, std::string(64, 'A') + "\n");
      case Damage::KeyTooShort: return WriteText(token, std::string(63, 'a'));
      case Damage::KeyMode0640: return chmod(token.c_str(), 0640) == 0;
      case Damage::KeyOfAnotherUser: return getuid() == 0 && lchown(token.c_str(), kOtherUser, kOtherUser) == 0;
      case Damage::KeyIsALink:
        return rename(token.c_str(), (dir + "/token.real").c_str()) == 0 && symlink("token.real", token.c_str()) == 0;
      case Damage::SocketIsAFile: return WriteText(SocketPath(), "not a socket");
      case Damage::SocketNobodyListens: {
        // A socket file whose listener is gone: bound, never listening, closed.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, SocketPath().c_str(), sizeof addr.sun_path - 1);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) close(fd);
        return bound;
      }
    }
    return false;
  }
  void TearDown() override {
    // The socket cases made the only socket file there (the app had removed its own).
    const Damage d = GetParam().damage;
    if (d == Damage::SocketIsAFile || d == Damage::SocketNobodyListens) unlink(SocketPath().c_str());
    unlink((BridgeDir() + "/token.real").c_str());
    LinkFailure::TearDown();
  }
};

TEST_P(UnsafeBridge, EditorShowsTheStateAndDetail) {
  const BridgeRow& row = GetParam();
  // The app makes the folder, the key and the socket; a socket case then needs the app gone.
  ASSERT_NO_FATAL_FAILURE(StartApp(refapp::Options{}));
  const bool socketCase = row.damage == Damage::SocketIsAFile || row.damage == Damage::SocketNobodyListens;
  if (socketCase) app->Stop();
  if (!Inflict(row.damage)) GTEST_SKIP() << "this machine cannot make that folder (needs root for ownership)";
  ASSERT_NO_FATAL_FAILURE(OpenPlugin());
  PageView& view = plugin.View();
  if (std::string(row.state) == "no-app") {
    // Nothing to wait for but attempts: the plug-in tries at once and then every second. It must
    // neither connect nor complain.
    WaitFor(2.5, [&] { return view.LinkState() != "no-app"; });
    EXPECT_EQ(view.LinkState(), "no-app");
    EXPECT_EQ(static_cast<size_t>(view.CountLink("no-app")), view.States().size()) << "only the editor's first state";
  } else {
    WaitLink(row.state, row.detail);
  }
}

INSTANTIATE_TEST_SUITE_P(DefaultFolder, UnsafeBridge, ::testing::ValuesIn(kBridge),
                         [](const ::testing::TestParamInfo<BridgeRow>& info) { return info.param.name; });

// ---- Retry pauses -------------------------------------------------------------------------------
// Only what cannot be flaky is asserted: the pause after a refusal or a safety problem is a sleep
// of 5 s, so two attempts are never observed much closer; after an ended session the next attempt
// comes after 1 s, far below 5 s even on a loaded machine.

TEST_F(LinkFailure, RefusedAttemptsAreFiveSecondsApart) {
  ASSERT_NO_FATAL_FAILURE(OpenPlugin());
  refapp::Options options;
  options.misbehave = Misbehaviour::Version;
  options.misbehaveCount = 2;  // then a well-behaved app
  options.askLive = false;
  ASSERT_NO_FATAL_FAILURE(StartApp(options));
  PageView& view = plugin.View();
  Clock::time_point first, second, connected;
  size_t i = 0, j = 0;
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "refused", first, &i); })) << view.LinkTrace();
  // The same state again: each refusal is reported with its detail.
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(i + 1, "refused", second, &j); })) << view.LinkTrace();
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(j + 1, "connected", connected); })) << view.LinkTrace();
  EXPECT_GE(Seconds(first, second), 4.0);
  EXPECT_GE(Seconds(second, connected), 4.0);
  RecordProperty("secondsBetweenRefusals", std::to_string(Seconds(first, second)));
}

TEST_F(LinkFailure, AnUnsafeFolderIsRetriedAfterFiveSecondsOnceRepaired) {
  ASSERT_NO_FATAL_FAILURE(StartApp(refapp::Options{}));
  ASSERT_EQ(chmod(BridgeDir().c_str(), 0750), 0);
  ASSERT_NO_FATAL_FAILURE(OpenPlugin());
  PageView& view = plugin.View();
  Clock::time_point insecure, connected;
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "insecure", insecure); })) << view.LinkTrace();
  ASSERT_EQ(chmod(BridgeDir().c_str(), 0700), 0);
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "connected", connected); })) << view.LinkTrace();
  EXPECT_GE(Seconds(insecure, connected), 4.0);
}

TEST_F(LinkFailure, AnEndedSessionIsRetriedWithinASecondOrSo) {
  ASSERT_NO_FATAL_FAILURE(OpenPlugin());
  refapp::Options options;
  options.misbehave = Misbehaviour::Drop;
  options.misbehaveCount = 1;
  options.askLive = false;
  options.afterMessages = 0;  // the plug-in writes nothing without audio: drop after a while
  options.afterSeconds = 0.3;
  ASSERT_NO_FATAL_FAILURE(StartApp(options));
  PageView& view = plugin.View();
  Clock::time_point at, left, back;
  size_t i = 0, j = 0;
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(0, "connected", at, &i); })) << view.LinkTrace();
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(i + 1, "no-app", left, &j); })) << view.LinkTrace();
  ASSERT_TRUE(WaitFor(60, [&] { return view.FindLink(j + 1, "connected", back); })) << view.LinkTrace();
  EXPECT_LT(Seconds(left, back), 4.0) << "the pause after an ended session is 1 s, not 5 s";
  RecordProperty("secondsToReconnect", std::to_string(Seconds(left, back)));
}

}  // namespace
}  // namespace zavro::e2e
