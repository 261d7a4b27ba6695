// The framework's saved state: the product's chunk followed by the 32-bit bypass flag.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugin/framework/Instance.h"
#include "plugin/framework/testing/TestPlugin.h"

namespace zavro::framework::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

Bytes Append(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class InstanceState : public ::testing::Test {
 protected:
  InstanceState() : instance(InstanceInfo{}) {}
  TestPlugin& plugin() { return PluginOf(instance); }
  bool Load(const Bytes& b) { return instance.LoadState(b.data(), b.size()); }

  Instance instance;
};

TEST_F(InstanceState, SavesTheProductChunkThenTheBypassFlag) {
  EXPECT_EQ(instance.SaveState(), WithInt32(ProductChunk("abc"), 0));
  ASSERT_TRUE(Load(WithInt32(ProductChunk("xy"), 1)));
  EXPECT_EQ(instance.SaveState(), WithInt32(ProductChunk("abc"), 1));
  // A product that fails to write its part leaves only the flag.
  plugin().serializeOk = false;
  EXPECT_EQ(instance.SaveState(), WithInt32({}, 1));
}

TEST_F(InstanceState, RestoresTheProductThenReadsTheFlagWhereTheProductStopped) {
  struct Case {
    const char* name;
    Bytes data;
    bool loaded;
    bool bypassed;         // after the load; every case starts bypassed
    const char* product;   // the text the product read, or null when it read none
  };
  const Bytes chunk = ProductChunk("hello");
  const Case cases[] = {
      {"flag 0", WithInt32(chunk, 0), true, false, "hello"},
      {"flag 1", WithInt32(chunk, 1), true, true, "hello"},
      {"any other flag counts as bypassed", WithInt32(chunk, -7), true, true, "hello"},
      {"bytes after the flag are ignored", Append(WithInt32(chunk, 0), {1, 2, 3}), true, false, "hello"},
      {"empty product text", WithInt32(ProductChunk(""), 0), true, false, ""},
      {"no flag", chunk, false, true, "hello"},
      {"flag cut short", Append(chunk, {0, 0}), false, true, "hello"},
      {"product text cut short", Cut(WithInt32(chunk, 0), 6), false, true, nullptr},
      {"product found no length", Bytes{1, 2, 3}, false, true, nullptr},
      {"nothing at all", Bytes{}, false, true, nullptr},
  };
  for (const Case& c : cases) {
    Instance fresh(InstanceInfo{});
    ASSERT_TRUE(fresh.LoadState(WithInt32(ProductChunk(""), 1).data(), 8));
    TestPlugin& p = PluginOf(fresh);
    p.restoredText = "(none)";
    EXPECT_EQ(fresh.LoadState(c.data.data(), c.data.size()), c.loaded) << c.name;
    EXPECT_EQ(fresh.Bypassed(), c.bypassed) << c.name;
    EXPECT_EQ(p.restoredFrom, 0) << c.name;
    EXPECT_EQ(p.restoredText, c.product ? c.product : "(none)") << c.name;
  }
}

TEST_F(InstanceState, ARestoredStateSavesTheSameBytes) {
  plugin().savedText = "state";
  ASSERT_TRUE(Load(WithInt32(ProductChunk("ignored"), 1)));
  const Bytes saved = instance.SaveState();
  Instance other(InstanceInfo{});
  PluginOf(other).savedText = "state";
  ASSERT_TRUE(other.LoadState(saved.data(), saved.size()));
  EXPECT_TRUE(other.Bypassed());
  EXPECT_EQ(PluginOf(other).restoredText, "state");
  EXPECT_EQ(other.SaveState(), saved);
}

TEST_F(InstanceState, RefusesImpossibleBuffersWithoutReadingThem) {
  EXPECT_FALSE(instance.LoadState(nullptr, 4));
  const uint8_t byte = 0;
  EXPECT_FALSE(instance.LoadState(&byte, size_t{INT32_MAX} + 1));
  EXPECT_EQ(plugin().restoredFrom, -1);  // the product was never asked
}

}  // namespace
}  // namespace zavro::framework::testing
