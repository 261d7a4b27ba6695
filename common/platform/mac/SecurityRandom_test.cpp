// The Mac's random bytes on a stand-in Security table that answers like the framework: a status
// of 0 (errSecSuccess) with the buffer filled, or another status with nothing promised.

#include "common/platform/mac/SecurityRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zavro::platform {
namespace {

struct Call {
  macos::SecRandomRef generator;
  std::size_t count;
  void* bytes;
};
std::vector<Call> gCalls;
std::int32_t gStatus = macos::errSecSuccess;

std::int32_t StandInCopyBytes(macos::SecRandomRef generator, std::size_t count, void* bytes) {
  gCalls.push_back({generator, count, bytes});
  if (gStatus == macos::errSecSuccess) std::memset(bytes, 0xA5, count);
  return gStatus;
}

TEST(SecurityRandom, AsksTheDefaultGeneratorForEveryByteAndTrustsOnlySuccess) {
  // The framework's default is NULL; any other value here shows it is read from the table.
  const auto* const marker = reinterpret_cast<macos::SecRandomRef>(std::uintptr_t{0x40});
  struct Case {
    macos::SecRandomRef generator;
    std::int32_t status;
    bool filled;
  } cases[] = {
      {nullptr, macos::errSecSuccess, true},
      {marker, macos::errSecSuccess, true},
      {nullptr, -108, false},  // errSecAllocate
      {nullptr, -1, false},
      {nullptr, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    macos::SecurityApi security;
    security.SecRandomCopyBytes = StandInCopyBytes;
    security.kSecRandomDefault = &c.generator;
    gCalls.clear();
    gStatus = c.status;
    std::uint8_t buf[32] = {};
    EXPECT_EQ(SecurityRandomBytes(security, buf, sizeof buf), c.filled);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].generator, c.generator);
    EXPECT_EQ(gCalls[0].count, sizeof buf);
    EXPECT_EQ(gCalls[0].bytes, static_cast<void*>(buf));
  }
}

}  // namespace
}  // namespace zavro::platform
