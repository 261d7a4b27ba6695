// Which process a stream plays for: the server's word over the client's, a relay's apps checked.

#include "live-tap/platform/linux/StreamOwner.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

TEST(StreamOwner, TheServersWordWinsAndARelaysAppsAreChecked) {
  constexpr std::int32_t kRelay = 900;
  // The processes connected to the relay by a socket.
  const auto connected = [](std::int32_t process, std::int32_t relay) {
    return relay == kRelay && (process == 1234 || process == 1);
  };
  struct Case {
    const char* what;
    StreamClaims claims;
    std::optional<std::int32_t> owner;
  } const cases[] = {
      {"a native client", {1234, 1234, false}, 1234},
      {"a native client declaring another pid", {2, 1234, false}, 1234},
      {"a native client in a pid namespace", {1, 5678, false}, 5678},
      {"a native client declaring nothing", {std::nullopt, 1234, false}, 1234},
      {"a PulseAudio app", {1234, kRelay, true}, 1234},
      {"a PulseAudio app declaring a pid not connected", {2, kRelay, true}, std::nullopt},
      {"a PulseAudio app declaring init", {1, kRelay, true}, std::nullopt},
      {"a PulseAudio app declaring nothing", {std::nullopt, kRelay, true}, std::nullopt},
      {"a relay's own stream", {kRelay, kRelay, true}, kRelay},
      {"a client claiming to relay for a pid not connected", {2, 4321, true}, std::nullopt},
      {"no word of the server", {1234, std::nullopt, false}, 1234},
      {"no word of the server, a bad declared pid", {0, std::nullopt, false}, std::nullopt},
      {"the server's word is init", {1234, 1, false}, std::nullopt},
      {"nothing known", {std::nullopt, std::nullopt, false}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(streamOwner(c.claims, connected), c.owner) << c.what;
}

}  // namespace
}  // namespace zavro::livetap
