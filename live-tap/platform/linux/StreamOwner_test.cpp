// Which process a stream plays for: the server's word over the client's; a relay's apps by what
// the kernel says of their connections to it.

#include "live-tap/platform/linux/StreamOwner.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

TEST(StreamOwner, TheServersWordWins) {
  struct Case {
    const char* what;
    StreamClaims claims;
    std::optional<std::int32_t> owner;
  } const cases[] = {
      {"a native client", {1234, 1234, false, ""}, 1234},
      {"a native client declaring another pid", {2, 1234, false, ""}, 1234},
      {"a native client in a pid namespace", {1, 5678, false, ""}, 5678},
      {"a native client declaring nothing", {std::nullopt, 1234, false, ""}, 1234},
      {"a relayed app's stream is the relay's peers' to decide", {1234, 900, true, ""}, std::nullopt},
      {"a relay's own stream", {900, 900, true, ""}, 900},
      {"a relayed app's stream the server said nothing of", {1234, std::nullopt, true, ""},
       std::nullopt},
      {"no word of the server", {1234, std::nullopt, false, ""}, 1234},
      {"no word of the server, a bad declared pid", {0, std::nullopt, false, ""}, std::nullopt},
      {"the server's word is init", {1234, 1, false, ""}, std::nullopt},
      {"nothing known", {std::nullopt, std::nullopt, false, ""}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(streamOwner(c.claims), c.owner) << c.what;
}

TEST(StreamOwner, ARelaysAppIsTheConnectedProcessThatCallsItselfByTheDeclaredPid) {
  constexpr std::int32_t kRelay = 900;
  const auto claim = [](std::optional<std::int32_t> declared, std::string binary = "pacat") {
    return StreamClaims{declared, kRelay, true, std::move(binary)};
  };
  // pid (outside), pid inside its namespace, connections to the relay, command, executable.
  const std::vector<RelayPeer> peers = {
      {1234, 1234, 1, "paplay", "pacat"},
      {2000, 2000, 2, "mpv", "mpv"},
      {4242, 1, 1, "paplay", "pacat"},    // in a pid namespace of its own
      {5001, 2, 1, "game", "game"},       // two sandboxes whose apps both call themselves 2
      {5002, 2, 1, "browser", "firefox"},
      {5003, 3, 1, "a-very-long-nam", ""},  // its executable unreadable
      {5004, 3, 1, "other", ""},
  };
  using Owners = std::vector<std::optional<std::int32_t>>;
  struct Case {
    const char* what;
    std::vector<StreamClaims> claims;
    Owners owners;
  } const cases[] = {
      {"an app", {claim(1234)}, {1234}},
      {"an app in a pid namespace, by its pid outside", {claim(1)}, {4242}},
      {"an app with two connections and two clients", {claim(2000, "mpv"), claim(2000, "mpv")},
       {2000, 2000}},
      {"an impostor naming another app's pid: neither stands", {claim(1234), claim(1234)},
       {std::nullopt, std::nullopt}},
      {"an impostor beside an app of two connections", {claim(2000), claim(2000), claim(2000)},
       {std::nullopt, std::nullopt, std::nullopt}},
      {"a pid nobody connected has", {claim(3000)}, {std::nullopt}},
      {"a pid some process outside has, but not connected", {claim(2)}, {std::nullopt}},
      {"two sandboxed apps told apart by their programs", {claim(2, "firefox"), claim(2, "game")},
       {5002, 5001}},
      {"two sandboxed apps and a program neither runs", {claim(2, "vlc")}, {std::nullopt}},
      {"two sandboxed apps and no program", {claim(2, "")}, {std::nullopt}},
      {"a long program name, cut by the kernel", {claim(3, "a-very-long-name")}, {5003}},
      {"nothing declared", {claim(std::nullopt)}, {std::nullopt}},
      {"init, or below", {claim(0)}, {std::nullopt}},
      {"the relay's own stream", {StreamClaims{kRelay, kRelay, true, "pipewire"}}, {kRelay}},
  };
  for (const Case& c : cases) EXPECT_EQ(relayedOwners(c.claims, peers), c.owners) << c.what;
  EXPECT_EQ(relayedOwners({claim(1234)}, {}), Owners{std::nullopt}) << "the kernel said nothing";
}

}  // namespace
}  // namespace zavro::livetap
