// The tables of our macOS lists build on every platform, so that tests here can hand Mac code a
// simulated system: a table starts with every member null (what a missing weak symbol looks like)
// and takes the simulation's functions under the symbols' own names.

#include <gtest/gtest.h>

#include <string_view>

#include "common/macos/CoreFoundationApi.h"

namespace zavro::macos {
namespace {

int simulatedRetains = 0;
CFTypeRef SimulatedRetain(CFTypeRef object) {
  ++simulatedRetains;
  return object;
}
void SimulatedRelease(CFTypeRef) { --simulatedRetains; }

TEST(MacApiTest, ATableStartsEmptyAndTakesASimulatedSystem) {
  CoreFoundationApi api;
  EXPECT_EQ(api.CFRetain, nullptr);
  EXPECT_EQ(api.CFRelease, nullptr);
  EXPECT_EQ(api.CFBundleCopyBundleURL, nullptr);
  EXPECT_EQ(api.CFURLGetFileSystemRepresentation, nullptr);
  EXPECT_EQ(std::string_view(CoreFoundationApi::kInstallName),
            "/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation");

  api.CFRetain = SimulatedRetain;
  api.CFRelease = SimulatedRelease;
  int object = 0;
  EXPECT_EQ(api.CFRetain(&object), &object);
  EXPECT_EQ(simulatedRetains, 1);
  api.CFRelease(&object);
  EXPECT_EQ(simulatedRetains, 0);
}

}  // namespace
}  // namespace zavro::macos
