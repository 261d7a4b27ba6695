#include "plugin/audio/Seqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plugin/audio/Playhead.h"

namespace zavro {
namespace {

TEST(Seqlock, LoadFailsUntilTheFirstStore) {
  Seqlock<Playhead> lock;
  Playhead out;
  EXPECT_FALSE(lock.Load(out));
  Playhead p;
  p.ppq = 3.5;
  p.tsNum = 7;
  p.playing = true;
  lock.Store(p);
  ASSERT_TRUE(lock.Load(out));
  EXPECT_EQ(out.ppq, 3.5);
  EXPECT_EQ(out.tsNum, 7);
  EXPECT_TRUE(out.playing);
}

// One writer publishes snapshots whose fields must agree; readers must never see a torn one.
TEST(Seqlock, ReadersNeverSeeATornSnapshot) {
  Seqlock<Playhead> lock;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= 200000; ++i) {
      Playhead p;
      p.ppq = i;
      p.samplePos = i * 2.0;
      p.bpm = i * 3.0;
      p.tsNum = i;
      p.tsDen = -i;
      lock.Store(p);
    }
    done = true;
  });
  std::atomic<long> consistent{0};
  auto reader = [&] {
    while (!done) {
      Playhead p;
      if (!lock.Load(p)) continue;
      ASSERT_EQ(p.samplePos, p.ppq * 2.0);
      ASSERT_EQ(p.bpm, p.ppq * 3.0);
      ASSERT_EQ(p.tsNum, static_cast<int>(p.ppq));
      ASSERT_EQ(p.tsDen, -p.tsNum);
      ++consistent;
    }
  };
  std::thread r1(reader), r2(reader);
  writer.join();
  r1.join();
  r2.join();
  Playhead last;
  ASSERT_TRUE(lock.Load(last));
  EXPECT_EQ(last.ppq, 200000);
}

}  // namespace
}  // namespace zavro
