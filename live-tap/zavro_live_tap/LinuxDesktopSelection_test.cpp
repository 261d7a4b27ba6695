// Whose audio a capture takes on the private Linux desktop, how soon it follows, and what the list
// calls an app: a launcher without a window whose players (programs of their own) come and go,
// each new player followed as its stream appears; names as a dock or a mixer shows them.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "common/testing/TempDir.h"
#include "live-tap/testing/DesktopStack.h"

namespace zavro::livetap {
namespace {

using namespace testing;

// `seconds` of a sine at `hz` on both channels, as 16-bit stereo at 48 kHz, at the tone app's
// level: raw (what `paplay --raw` plays), or with a WAV file's header.
void writeRawTone(const std::string& path, double hz, double seconds, bool wav = false) {
  std::ofstream out(path, std::ios::binary);
  const int frames = static_cast<int>(seconds * 48000);
  if (wav) {
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(frames) * 4;
    out << "RIFF";
    u32(36 + bytes);
    out << "WAVEfmt ";
    u32(16);
    u16(1);  // integer PCM
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    out << "data";
    u32(bytes);
  }
  for (int i = 0; i < frames; ++i) {
    const auto sample =
        static_cast<std::int16_t>(std::lround(0.25 * 32767 * std::sin(2 * M_PI * hz * i / 48000)));
    out.write(reinterpret_cast<const char*>(&sample), 2);
    out.write(reinterpret_cast<const char*>(&sample), 2);
  }
}

constexpr const char* kPaplayRaw = "paplay --raw --format=s16le --rate=48000 --channels=2";

// A launcher with no window (a shell) that plays through one player after another (`player`, a
// program of its own, then the file); each player's pid goes to its standard output as it starts.
// After `count` players (0: for ever) it stays, silent.
std::string launcherScript(const std::string& player, const std::string& tone, int count) {
  const std::string loop = count == 0 ? "while :" : "for i in $(seq 1 " + std::to_string(count) + ")";
  return loop + "; do " + player + " '" + tone + "' & echo $!; wait; done; exec sleep 600";
}

// The pids the launcher said it started so far.
std::vector<std::int32_t> playersOf(const LiveTapProcess& launcher) {
  std::vector<std::int32_t> pids;
  for (const std::string& line : launcher.lines(kOut)) pids.push_back(std::stoi(line));
  return pids;
}

// Every "processes" event's pids so far.
std::set<std::int64_t> followed(const Capture& capture) {
  std::set<std::int64_t> pids;
  for (const Json& event : capture.process.events(kErr)) {
    if (StringField(event, "event") != "processes") continue;
    for (const Json& pid : AnyField(event, "pids")) pids.insert(pid.get<std::int64_t>());
  }
  return pids;
}

// A capture of a launcher takes its players' audio, although each player is an app of its own in
// the list: it follows one player to the next ("processes"), never ends with the player, and
// never gives up on the launcher for want of a stream of its own. Players through pipewire-pulse
// and native ones.
TEST_F(LinuxDesktop, ACaptureOfALauncherFollowsItsPlayers) {
  for (const char* player : {"paplay", "pw-play"}) {
    SCOPED_TRACE(player);
    const zavro::testing::TempDir dir("launcher");
    const std::string tone = dir.Path() + "/tone.wav";
    writeRawTone(tone, 440, 2.0, true);
    LiveTapProcess launcher("/bin/sh", inStack({"-c", launcherScript(player, tone, 0)}));
    ASSERT_TRUE(launcher.waitForLines(kOut, 1, 5s)) << "no player started";

    Capture capture(launcher.pid());
    ASSERT_TRUE(capture.event("started", 1, 12s)) << capture.process.errorText();
    // Three players later the capture has followed each in turn.
    ASSERT_TRUE(launcher.waitForLines(kOut, playersOf(launcher).size() + 3, 12s));
    ASSERT_TRUE(eventually([&] {
      const std::vector<std::int32_t> players = playersOf(launcher);
      return followed(capture).contains(players.back());
    }, 3s)) << "the newest player was not followed";
    EXPECT_GE(capture.count("processes"), 4);
    EXPECT_EQ(capture.count("process_exited"), 0);
    EXPECT_EQ(capture.count("error"), 0) << capture.process.errorText();
    // Its audio is the players' tone.
    const std::size_t at = capture.process.output().size();
    ASSERT_TRUE(capture.process.waitForOutput(at + 48000 * 8, 5s));
    const Channel left = measure(tail(capture.process.output(), 0.5, 48000), 0, 48000);
    EXPECT_NEAR(left.frequency, 440, 3);

    // The list still shows each stream under one app: the player, not the launcher.
    LiveTapProcess list(LIVETAP_BINARY, inStack({"list"}));
    ASSERT_EQ(list.wait(), 0);
    for (const Json& entry : ParseJson(list.output())) {
      EXPECT_NE(AnyField(entry, "pid"), launcher.pid()) << "the launcher is listed: " << entry;
    }

    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
    EXPECT_EQ(capture.process.eventNames(kErr).back(), "stopped");
    launcher.signal(SIGKILL);
    (void)launcher.wait();
    for (const std::int32_t pid : playersOf(launcher)) ::kill(pid, SIGTERM);
    expectGraphClean();
  }
}

// A new player is followed as its stream appears, not at the next look: players of one second
// each, one after another, are every one of them in a "processes" event, and the capture holds
// most of their sound (a look every two seconds would miss every other player).
TEST_F(LinuxDesktop, ANewPlayerIsFollowedAsItsStreamAppears) {
  const zavro::testing::TempDir dir("players");
  const std::string tone = dir.Path() + "/tone.raw";
  writeRawTone(tone, 440, 1.0);
  constexpr int kPlayers = 8;
  LiveTapProcess launcher("/bin/sh", inStack({"-c", launcherScript(kPaplayRaw, tone, kPlayers)}));
  ASSERT_TRUE(launcher.waitForLines(kOut, 1, 5s)) << "no player started";
  Capture capture(launcher.pid());
  ASSERT_TRUE(capture.event("started", 1, 12s)) << capture.process.errorText();
  const std::size_t startedAt = capture.process.output().size();
  const std::size_t firstPlayers = playersOf(launcher).size();
  ASSERT_TRUE(launcher.waitForLines(kOut, kPlayers, 20s)) << "the players stopped coming";
  // The last player's second, and a little more.
  ASSERT_TRUE(capture.process.waitForOutput(capture.process.output().size() + 48000 * 8 * 3 / 2, 5s));

  const std::vector<std::int32_t> players = playersOf(launcher);
  const std::set<std::int64_t> pids = followed(capture);
  for (std::size_t i = firstPlayers; i < players.size(); ++i) {
    EXPECT_TRUE(pids.contains(players[i])) << "player " << i + 1 << " (pid " << players[i]
                                           << ") was never followed";
  }
  // From the first player started after the capture to the end of the last: the share of 20 ms
  // blocks that carry the tone. Each player starts a moment after the one before ends, so a
  // little is silent anyway.
  const std::string bytes = capture.process.output().substr(startedAt);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  constexpr std::size_t kBlock = 960 * 2;
  std::size_t first = samples.size();
  std::size_t last = 0;
  std::vector<bool> loud;
  for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
    double sum = 0;
    for (std::size_t i = at; i < at + kBlock; i += 2) sum += samples[i] * samples[i];
    loud.push_back(std::sqrt(sum / (kBlock / 2)) > 0.05);
    if (loud.back()) {
      first = std::min(first, loud.size() - 1);
      last = loud.size() - 1;
    }
  }
  ASSERT_LT(first, last) << "no tone captured";
  const auto heard = std::count(loud.begin() + static_cast<std::ptrdiff_t>(first),
                                loud.begin() + static_cast<std::ptrdiff_t>(last) + 1, true);
  const double share = static_cast<double>(heard) / static_cast<double>(last - first + 1);
  EXPECT_GT(share, 0.75) << "of the players' sound, only this share was captured";

  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  launcher.signal(SIGKILL);
  (void)launcher.wait();
  for (const std::int32_t player : playersOf(launcher)) ::kill(player, SIGTERM);
  expectGraphClean();
}

// The first child of `pid`, once it has one; 0 when none comes.
std::int32_t firstChildOf(std::int32_t pid) {
  std::int32_t child = 0;
  (void)eventually([&] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return static_cast<bool>(in >> child);
  }, 5s);
  return child;
}

// The largest absolute sample of interleaved float bytes.
float peakOf(const std::string& bytes) {
  float peak = 0;
  for (std::size_t at = 0; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
    float sample = 0;
    std::memcpy(&sample, bytes.data() + at, sizeof sample);
    peak = std::max(peak, std::fabs(sample));
  }
  return peak;
}

// A PulseAudio app in a pid namespace of its own (as Flatpak and Steam run apps) calls itself 1 or
// 2: it is known by its pid outside, listed and captured by it.
TEST_F(LinuxDesktop, ASandboxedPulseAudioAppIsKnownByItsPidOutside) {
  const zavro::testing::TempDir dir("sandboxed");
  const std::string tone = dir.Path() + "/tone.raw";
  writeRawTone(tone, 440, 30);
  std::vector<std::string> unshare = {"--pid", "--fork", "--mount-proc"};
  if (::geteuid() != 0) unshare.insert(unshare.begin(), {"--user", "--map-root-user"});
  for (const char* word : {"paplay", "--raw", "--format=s16le", "--rate=48000", "--channels=2"}) {
    unshare.emplace_back(word);
  }
  unshare.push_back(tone);
  LiveTapProcess sandbox("/usr/bin/unshare", inStack(unshare));
  const std::int32_t player = firstChildOf(sandbox.pid());
  ASSERT_GT(player, 0) << "unshare started nothing: " << sandbox.errorText();
  Json list;
  const bool listed = eventually([&] {
    LiveTapProcess run(LIVETAP_BINARY, inStack({"list"}));
    if (run.wait() != 0) return false;
    list = ParseJson(run.output());
    for (const Json& entry : list) {
      if (AnyField(entry, "pid") == player) return true;
    }
    return false;
  }, 10s, 100ms);
  EXPECT_TRUE(listed) << "pid " << player << ": " << list;
  for (const Json& entry : list) EXPECT_NE(AnyField(entry, "pid"), 1) << list;

  Capture capture(player);
  ASSERT_TRUE(capture.event("started")) << capture.process.errorText();
  const std::size_t at = capture.process.output().size();
  ASSERT_TRUE(capture.process.waitForOutput(at + 48000 * 8, 5s));
  EXPECT_NEAR(measure(tail(capture.process.output(), 0.5, 48000), 0, 48000).frequency, 440, 3);
  capture.process.send("stop\n");
  EXPECT_EQ(capture.process.wait(), 0);
  // The player holds the sandbox's standard streams: it goes first.
  ::kill(player, SIGKILL);
  sandbox.signal(SIGKILL);
  (void)sandbox.wait();
  expectGraphClean();
}

// A PulseAudio client that names another PulseAudio app's pid as its own never joins that app's
// capture: the victim plays silence, the impostor a tone, and the capture of the victim hears
// nothing of it (whether or not it finds the victim's own stream).
TEST_F(LinuxDesktop, AnImpostorsStreamNeverJoinsAnotherAppsCapture) {
  const zavro::testing::TempDir dir("impostor");
  const std::string tone = dir.Path() + "/tone.raw";
  writeRawTone(tone, 440, 30);
  const std::vector<std::string> raw = {"--raw", "--format=s16le", "--rate=48000", "--channels=2"};
  std::vector<std::string> victimArgs = raw;
  victimArgs.emplace_back("/dev/zero");
  LiveTapProcess victim("/usr/bin/paplay", inStack(victimArgs));
  std::vector<std::string> impostorArgs = raw;
  impostorArgs.push_back(tone);
  LiveTapProcess impostor("/usr/bin/paplay",
                          inStack(impostorArgs, {"PULSE_PROP=application.process.id=" +
                                                 std::to_string(victim.pid())}));
  // Both streams are in the graph before the capture looks.
  ASSERT_TRUE(eventually([&] {
    const std::string dump = shell("pw-dump 2>/dev/null");
    std::size_t streams = 0;
    for (std::size_t at = dump.find("\"Stream/Output/Audio\""); at != std::string::npos;
         at = dump.find("\"Stream/Output/Audio\"", at + 1)) {
      ++streams;
    }
    return streams >= 2;
  }, 10s, 100ms));

  Capture capture(victim.pid());
  const std::optional<Json> started = capture.event("started", 1, 12s);
  if (started) {
    const std::size_t at = capture.process.output().size();
    ASSERT_TRUE(capture.process.waitForOutput(at + 48000 * 8 * 3, 5s));
    EXPECT_LT(peakOf(capture.process.output()), 0.01f) << "the impostor's tone was captured";
    capture.process.send("stop\n");
    EXPECT_EQ(capture.process.wait(), 0);
  } else {
    EXPECT_EQ(capture.process.wait(), 2);
    EXPECT_EQ(StringField(capture.process.events(kErr).back(), "code"), "process_not_found");
    EXPECT_EQ(peakOf(capture.process.output()), 0.0f);
  }
  impostor.signal(SIGTERM);
  victim.signal(SIGTERM);
  (void)impostor.wait();
  (void)victim.wait();
  expectGraphClean();
}

// An app is named as a dock or a mixer names it: a windowed app by the desktop entry of its
// window's class, in the user's language, else by that class; an app without a window by the
// graph's application name without what audio libraries add to it.
TEST_F(LinuxDesktop, AppsAreListedByTheNamesUsersKnow) {
  const zavro::testing::TempDir dir("names");
  const std::string data = dir.Path() + "/data";
  ASSERT_EQ(std::system(("mkdir -p '" + data + "/applications' '" + dir.Path() + "/system'").c_str()), 0);
  std::ofstream(data + "/applications/org.example.ToneStudio.desktop") << R"([Desktop Entry]
Type=Application
Name=Tone Studio
Name[de]=Tonstudio
StartupWMClass=ToneStudio
Exec=zavro-tone-app
)";
  // Only the private folders: the machine's own entries play no part.
  const std::vector<std::string> names = {"XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + dir.Path() + "/system",
                                          "LC_ALL", "LC_MESSAGES", "LANG=de_DE.UTF-8"};
  struct Case {
    const char* what;
    std::string name;                 // the application name it gives the graph
    std::vector<std::string> window;  // extra arguments for a window
    const char* listed;
  } const cases[] = {
      {"an ALSA app through PipeWire's plug-in", "PipeWire ALSA [aplay]", {}, "aplay"},
      {"a player naming its library", "VLC media player (LibVLC 3.0.24)", {}, "VLC media player"},
      {"a windowed app with a desktop entry", "python3.11", {"--window", "--class", "tonestudio.ToneStudio"},
       "Tonstudio"},
      {"a windowed app without one", "python3.11", {"--window", "--class", "toolbox.Toolbox"}, "Toolbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToneApp app(c.name, 440, 660, false, c.window);
    const std::int32_t pid = app.process.pid();
    Json list;
    const bool named = eventually([&] {
      LiveTapProcess run(LIVETAP_BINARY, inStack({"list"}, names));
      if (run.wait() != 0) return false;
      list = ParseJson(run.output());
      for (const Json& entry : list) {
        if (AnyField(entry, "pid") == pid) return StringField(entry, "name") == c.listed;
      }
      return false;
    }, 10s, 100ms);
    EXPECT_TRUE(named) << "pid " << pid << ": " << list;
  }
  expectGraphClean();
}

}  // namespace
}  // namespace zavro::livetap
