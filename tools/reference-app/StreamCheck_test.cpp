#include "tools/reference-app/StreamCheck.h"

#include <gtest/gtest.h>

namespace zavro::refapp {
namespace {

using Step = StreamCheck::Step;

struct Block {
  uint64_t streamFrame;
  uint32_t frames;
  Step step;
};

struct Case {
  const char* name;
  std::vector<Block> blocks;
  uint64_t gaps;
  uint64_t streams;
};

TEST(StreamCheck, Table) {
  const Case cases[] = {
      {"one stream of full and partial blocks",
       {{0, 512, Step::StreamStart}, {512, 512, Step::Continues}, {1024, 276, Step::Continues}, {1300, 512, Step::Continues}},
       0, 1},
      {"a restart at 0 is a new stream, not a gap",
       {{0, 512, Step::StreamStart}, {512, 100, Step::Continues}, {0, 512, Step::StreamStart}, {512, 1, Step::Continues}},
       0, 2},
      {"a skipped block is a gap and the check follows on",
       {{0, 512, Step::StreamStart}, {1024, 512, Step::Gap}, {1536, 512, Step::Continues}},
       1, 1},
      {"an overlap is a gap too",
       {{0, 512, Step::StreamStart}, {500, 512, Step::Gap}},
       1, 1},
      {"a first block not at 0 is a gap", {{4096, 512, Step::Gap}, {4608, 512, Step::Continues}}, 1, 0},
  };
  for (const Case& c : cases) {
    StreamCheck check;
    uint64_t frames = 0;
    for (const Block& b : c.blocks) {
      EXPECT_EQ(check.Add(b.streamFrame, b.frames), b.step) << c.name << " at " << b.streamFrame;
      frames += b.frames;
    }
    EXPECT_EQ(check.Gaps(), c.gaps) << c.name;
    EXPECT_EQ(check.Contiguous(), c.gaps == 0) << c.name;
    EXPECT_EQ(check.Streams(), c.streams) << c.name;
    EXPECT_EQ(check.Blocks(), c.blocks.size()) << c.name;
    EXPECT_EQ(check.Frames(), frames) << c.name;
  }
}

TEST(StreamCheck, SummaryNamesTheFirstGaps) {
  StreamCheck check;
  check.Add(0, 10);
  check.Add(20, 10);
  const Json j = check.ToJson();
  EXPECT_EQ(j["contiguous"], false);
  EXPECT_EQ(j["nextStreamFrame"], 30);
  ASSERT_EQ(j["firstGaps"].size(), 1u);
  EXPECT_EQ(j["firstGaps"][0]["expected"], 10);
  EXPECT_EQ(j["firstGaps"][0]["got"], 20);
}

TEST(StreamCheck, NothingReceivedIsContiguous) {
  StreamCheck check;
  EXPECT_TRUE(check.Contiguous());
  EXPECT_EQ(check.ToJson()["blocks"], 0);
}

}  // namespace
}  // namespace zavro::refapp
