#include "plugin/vst3/BundlePath.h"

#include <gtest/gtest.h>

namespace zavro::vst3 {
namespace {

TEST(BundlePathTest, FindsTheBundleFolderOfAModule) {
  const struct {
    const char* module;
    const char* bundle;
  } cases[] = {
      {"/home/u/.vst3/ZAVRO.vst3/Contents/x86_64-linux/ZAVRO.so", "/home/u/.vst3/ZAVRO.vst3"},
      {"/usr/lib/vst3/Sub/ZAVRO.vst3/Contents/aarch64-linux/ZAVRO.so", "/usr/lib/vst3/Sub/ZAVRO.vst3"},
      {"rel/ZAVRO.vst3/Contents/x86_64-linux/ZAVRO.so", "rel/ZAVRO.vst3"},
      {"/tmp/build/tests/zavro_vst3_test", ""},                          // not a module
      {"/x/ZAVRO.vst3/Contents/ZAVRO.so", ""},                           // no architecture folder
      {"/x/ZAVRO.vst3/Other/x86_64-linux/ZAVRO.so", ""},                 // not Contents
      {"/x/ZAVRO/Contents/x86_64-linux/ZAVRO.so", ""},                   // not a .vst3 folder
      {"ZAVRO.so", ""},
      {"", ""},
      // macOS: one file for every architecture in Contents/MacOS
      {"/Users/u/Library/Audio/Plug-Ins/VST3/ZAVRO.vst3/Contents/MacOS/ZAVRO",
       "/Users/u/Library/Audio/Plug-Ins/VST3/ZAVRO.vst3"},
      {"/Library/Audio/Plug-Ins/VST3/Vendor/ZAVRO.vst3/Contents/MacOS/ZAVRO",
       "/Library/Audio/Plug-Ins/VST3/Vendor/ZAVRO.vst3"},
      {"/x/ZAVRO.vst3/Contents/MacOS/", ""},                             // no file name
      {"/x/ZAVRO.vst3/Contents/macos/ZAVRO", ""},                        // the folder's case matters
      {"/x/ZAVRO.vst3/Contents/Resources/ZAVRO", ""},                    // not the module's folder
      {"/x/ZAVRO.vst3/MacOS/ZAVRO", ""},                                 // not inside Contents
      {"/x/ZAVRO.component/Contents/MacOS/ZAVRO", ""},                   // not a .vst3 bundle
      {"/x/ZAVRO.vst3/Contents/MacOS/ZAVRO.so", "/x/ZAVRO.vst3"},        // any file name there
      {"/x/ZAVRO.vst3/Contents/x86_64-linux/ZAVRO", ""},                 // Linux's folder needs .so
  };
  for (const auto& c : cases) EXPECT_EQ(BundleFolderOf(c.module), c.bundle) << c.module;
}

TEST(BundlePathTest, AProgramIsNotABundle) { EXPECT_EQ(ThisModuleBundleFolder(), ""); }

}  // namespace
}  // namespace zavro::vst3
