// A print made through the plug-in as a host drives it: the app names a private folder, the editor
// arms, the transport plays a known signal and stops.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/testing/TempDir.h"
#include "plugin/testing/PluginFixture.h"

namespace zavro {
namespace {

class PrintThroughPluginTest : public testing::PluginFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.Path().empty());
    folder = tmp.Path();
    instance.IdleTick();
    plugin().HandleApp(R"({"t":"link","state":"connected"})");
    plugin().HandleApp(Json{{"t", "welcome"}, {"printDir", folder}}.dump());
    OpenEditor();
  }

  // Waits (bounded) for the recorder to come back to idle or failed, running idle ticks meanwhile.
  void WaitForRecorder() {
    for (int i = 0; i < 1000; ++i) {
      instance.IdleTick();
      const int s = plugin().Recorder().State();
      if (s == 0 || s == 4) return;
      usleep(5000);
    }
    FAIL() << "the recorder did not finish";
  }

  // Waits (bounded) until the editor shows `note`, running idle ticks meanwhile. The recorder says
  // idle just before it sends its last event, so the state alone does not tell that the event is in.
  void WaitForNote(const std::string& note) {
    for (int i = 0; i < 1000; ++i) {
      instance.IdleTick();
      if (StringField(LastState()["print"], "note") == note) return;
      usleep(5000);
    }
    FAIL() << "the editor never showed " << note << "; it shows " << DumpJson(LastState()["print"]);
  }

  const testing::TempDir tmp{"zavro-prints"};
  std::string folder;
};

TEST_F(PrintThroughPluginTest, PlayedAudioLandsBitExactInTheFile) {
  Command({{"cmd", "print.arm"}});
  ASSERT_EQ(LastState()["print"]["state"], "armed");

  framework::ITimeInfo t;
  t.mTempo = 120;
  t.mNumerator = 4;
  t.mDenominator = 4;
  t.mSamplePos = 0;
  t.mTransportIsRunning = true;
  std::vector<float> left, right;
  const int kBlock = 700;  // not a multiple of the recorder's block
  for (int b = 0; b < 40; ++b) {
    std::vector<float> l(kBlock), r(kBlock), ol(kBlock), orr(kBlock);
    for (int i = 0; i < kBlock; ++i) {
      l[i] = std::sin(0.01f * static_cast<float>(b * kBlock + i));
      r[i] = 0.5f * l[i] + 1e-7f * static_cast<float>(i);
    }
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    instance.Process(in, 2, out, 2, kBlock, t);
    ASSERT_EQ(std::memcmp(ol.data(), l.data(), sizeof(float) * kBlock), 0);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
    t.mSamplePos += kBlock;
    t.mPPQPos += 2.0 * kBlock / 48000.0;
  }
  t.mTransportIsRunning = false;
  Process(64, t);
  WaitForNote("Print saved. Sending it to ZAVRO\u2026");

  EXPECT_EQ(LastState()["print"]["state"], "idle");
  EXPECT_EQ(LastState()["print"]["note"], "Print saved. Sending it to ZAVRO\u2026");
  EXPECT_EQ(LastState()["lastPrint"]["startPpq"], 0.0);
  const std::string file = plugin().Recorder().LastFile();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::filesystem::path(file).parent_path(), folder);
  EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("ZAVRO Print ", 0), 0u);
  EXPECT_NE(file.find(" ardour "), std::string::npos);

  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = left.size();
  ASSERT_EQ(bytes.size(), 58 + 8 * frames);
  for (size_t i = 0; i < frames; ++i) {
    float l, r;
    std::memcpy(&l, bytes.data() + 58 + 8 * i, 4);
    std::memcpy(&r, bytes.data() + 62 + 8 * i, 4);
    ASSERT_EQ(std::memcmp(&l, &left[i], 4), 0) << i;
    ASSERT_EQ(std::memcmp(&r, &right[i], 4), 0) << i;
  }
  // Only the final file remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(PrintThroughPluginTest, SecondArmWhileRunningIsRefused) {
  Command({{"cmd", "print.arm"}});
  Command({{"cmd", "print.arm"}});
  EXPECT_EQ(LastState()["print"]["note"], "A print is already running.");
  EXPECT_EQ(LastState()["print"]["state"], "armed");
  Command({{"cmd", "print.stop"}});  // before recording: abandons
  WaitForRecorder();
  EXPECT_EQ(plugin().Recorder().State(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Hosts stop the transport and destroy the plug-in within milliseconds when a project closes or a
// track is deleted. By then the print has all its audio: its file is completed, not thrown away.
TEST(PrintAtTeardown, APluginDestroyedRightAfterTheStopKeepsItsPrint) {
  constexpr int kRounds = 20;
  constexpr int kBlock = 512;
  constexpr int kBlocks = 50;
  int kept = 0;
  for (int round = 0; round < kRounds; ++round) {
    char tmpl[] = "/tmp/zavro-prints-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    {
      framework::Instance instance(framework::InstanceInfo{"/nonexistent/ZAVRO.vst3"});
      instance.SetAPI("VST3");
      instance.SetHost("Ardour", "7.3");
      instance.SetChannelsConnected(2, 2);
      instance.SetupProcessing(48000, kBlock, false);
      instance.IdleTick();
      ZAVRO& plugin = *static_cast<ZAVRO*>(testing::InstanceTestAccess::Product(instance));
      plugin.HandleApp(R"({"t":"link","state":"connected"})");
      plugin.HandleApp(Json{{"t", "welcome"}, {"printDir", folder}}.dump());
      plugin.HandleUI({{"cmd", "print.arm"}});
      ASSERT_EQ(plugin.Recorder().State(), 1);

      std::vector<float> l(kBlock, 0.25f), r(kBlock, -0.25f), ol(kBlock), orr(kBlock);
      const float* in[2] = {l.data(), r.data()};
      float* out[2] = {ol.data(), orr.data()};
      framework::ITimeInfo t;
      t.mTempo = 120;
      t.mSamplePos = 0;
      t.mTransportIsRunning = true;
      for (int b = 0; b < kBlocks; ++b) {
        instance.Process(in, 2, out, 2, kBlock, t);
        t.mSamplePos += kBlock;
        t.mPPQPos += 2.0 * kBlock / 48000.0;
      }
      t.mTransportIsRunning = false;
      instance.Process(in, 2, out, 2, kBlock, t);
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));  // 0 to 3 ms
    }
    std::vector<std::string> names;
    uintmax_t size = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
      size = e.file_size();
    }
    const bool whole = names.size() == 1 && names[0].rfind("ZAVRO Print ", 0) == 0 &&
                       size == 58u + 8u * kBlock * kBlocks;
    EXPECT_TRUE(whole) << "round " << round << ": " << ::testing::PrintToString(names) << ", " << size << " bytes";
    kept += whole ? 1 : 0;
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(kept, kRounds);
}

}  // namespace
}  // namespace zavro
