#include "plugin/vst3/ClassInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "plugin/vst3/Strings.h"

namespace zavro::vst3 {
namespace {

framework::Config ProductLikeConfig() {
  framework::Config c;
  c.pluginName = "ZAVRO";
  c.mfrName = "ZAVRO";
  c.vendorVersion = 0x100;
  c.uniqueId = framework::FourCC("ZaLk");
  c.mfrId = framework::FourCC("Zavr");
  c.vendorUrl = "https://example.org";
  c.vendorEmail = "help@example.org";
  return c;
}

TEST(ClassInfoTest, ClassIdIsThePrefixThenManufacturerThenPluginCode) {
  const unsigned char expected[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                      'Z',  'a',  'v',  'r',  'Z',  'a',  'L',  'k'};
  EXPECT_EQ(std::memcmp(ClassIdFor(ProductLikeConfig()).bytes, expected, 16), 0);
}

TEST(ClassInfoTest, VersionTextUnpacksMajorMinorPatch) {
  EXPECT_EQ(VersionText(0x100), "0.1.0");
  EXPECT_EQ(VersionText(0x10203), "1.2.3");
}

TEST(ClassInfoTest, FactoryAndClassRecordsCarryTheRegistration) {
  const framework::Config config = ProductLikeConfig();
  PFactoryInfo f;
  std::memset(&f, 0x55, sizeof f);
  FillFactoryInfo(config, f);
  EXPECT_STREQ(f.vendor, "ZAVRO");
  EXPECT_STREQ(f.url, "https://example.org");
  EXPECT_STREQ(f.email, "help@example.org");
  EXPECT_EQ(f.flags, 16);
  EXPECT_EQ(f.vendor[63], 0);  // padded with zeros, not left as garbage

  PClassInfo2 c2;
  std::memset(&c2, 0x55, sizeof c2);
  FillClassInfo2(config, c2);
  EXPECT_EQ(c2.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(c2.category, "Audio Module Class");
  EXPECT_STREQ(c2.name, "ZAVRO");
  EXPECT_EQ(c2.classFlags, 2u);
  EXPECT_STREQ(c2.subCategories, "Fx|Tools");
  EXPECT_STREQ(c2.vendor, "");
  EXPECT_STREQ(c2.version, "0.1.0");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.8.1");

  PClassInfoW w;
  std::memset(&w, 0x55, sizeof w);
  FillClassInfoW(config, w);
  EXPECT_EQ(std::memcmp(w.cid, c2.cid, 16), 0);
  EXPECT_STREQ(w.category, "Audio Module Class");
  EXPECT_STREQ(w.subCategories, "Fx|Tools");
  EXPECT_EQ(Utf16ToUtf8(w.name, std::size(w.name)), "ZAVRO");
  EXPECT_EQ(Utf16ToUtf8(w.version, std::size(w.version)), "0.1.0");
  EXPECT_EQ(Utf16ToUtf8(w.sdkVersion, std::size(w.sdkVersion)), "VST 3.8.1");
  EXPECT_EQ(w.classFlags, 2u);
}

}  // namespace
}  // namespace zavro::vst3
