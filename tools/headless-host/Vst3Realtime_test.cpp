// The counting allocator that the pass-through tests rely on: it must see allocations made
// inside the dlopen'ed module, not only the program's own.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/testing/AllocCounter.h"
#include "tools/headless-host/PluginInstance.h"

namespace zavro::host {
namespace {

using testing::StartCountingAllocations;
using testing::StopCountingAllocations;

TEST(AllocCounterTest, CountsTheProgramsOwnAllocations) {
  StartCountingAllocations();
  auto p = std::make_unique<int>(5);
  std::vector<double> v(100);
  EXPECT_EQ(StopCountingAllocations(), 2u);
}

TEST(AllocCounterTest, CountsAllocationsInsideTheModule) {
  std::string error;
  auto module = BundleModule::Open(ZAVRO_BUNDLE, error);
  ASSERT_TRUE(module) << error;
  const unsigned char cid[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E, 'Z', 'a', 'v', 'r', 'Z', 'a', 'L', 'k'};
  Uid uid;
  std::memcpy(uid.bytes, cid, 16);
  HostContext host("Ardour");
  auto p = PluginInstance::Create(*module, uid, host, error);
  ASSERT_TRUE(p) << error;
  MemoryStream stream(std::vector<uint8_t>(1 << 16));  // room enough: the host side allocates nothing
  StartCountingAllocations();
  // getState builds the chunk on the heap inside the module: a deliberate allocation there.
  ASSERT_EQ(p->Component().getState(&stream), kResultOk);
  EXPECT_GT(StopCountingAllocations(), 0u);
}

}  // namespace
}  // namespace zavro::host
