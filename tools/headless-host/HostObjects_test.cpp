// The host's memory stream, and the module's stream helpers driven through it.

#include "tools/headless-host/HostObjects.h"

#include <gtest/gtest.h>

#include "plugin/vst3/StreamIO.h"

namespace zavro::host {
namespace {

TEST(MemoryStreamTest, ReadsWritesAndSeeks) {
  MemoryStream s;
  uint8_t data[5] = {1, 2, 3, 4, 5};
  int32 n = 0;
  EXPECT_EQ(s.write(data, 5, &n), kResultOk);
  EXPECT_EQ(n, 5);
  int64 pos = -1;
  EXPECT_EQ(s.seek(1, IBStream::kSeekSet, &pos), kResultOk);
  EXPECT_EQ(pos, 1);
  uint8_t back[8] = {};
  EXPECT_EQ(s.read(back, 8, &n), kResultOk);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(back[0], 2);
  EXPECT_EQ(s.read(back, 8, &n), kResultOk);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s.seek(-10, IBStream::kSeekCur, nullptr), kInvalidArgument);
  EXPECT_EQ(s.seek(-2, IBStream::kSeekEnd, &pos), kResultOk);
  EXPECT_EQ(pos, 3);
}

TEST(StreamIOTest, MovesEverythingThroughShortTransfers) {
  std::vector<uint8_t> bytes(10000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  for (int32 maxTransfer : {0, 1, 3, 4096}) {
    MemoryStream out;
    out.SetMaxTransfer(maxTransfer);
    ASSERT_TRUE(WriteAll(out, bytes.data(), bytes.size()));
    EXPECT_EQ(out.Bytes(), bytes);

    MemoryStream in(bytes);
    in.SetMaxTransfer(maxTransfer);
    in.SetPosition(10);
    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadToEnd(in, read, 1 << 20));
    EXPECT_EQ(read, std::vector<uint8_t>(bytes.begin() + 10, bytes.end())) << maxTransfer;
  }
}

TEST(StreamIOTest, RefusesStreamsOverTheLimit) {
  MemoryStream in(std::vector<uint8_t>(5000, 1));
  std::vector<uint8_t> read;
  EXPECT_FALSE(ReadToEnd(in, read, 4999));
  MemoryStream exact(std::vector<uint8_t>(5000, 1));
  EXPECT_TRUE(ReadToEnd(exact, read, 5000));
  EXPECT_EQ(read.size(), 5000u);
}

}  // namespace
}  // namespace zavro::host
