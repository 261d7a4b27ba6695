#include "plugin/print/PrintRecorder.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/audio/Position.h"
#include "plugin/testing/PrintRecorderTestAccess.h"
#include "plugin/testing/PrintTestSupport.h"

namespace zavro {
namespace {

using testing::EventLog;
using testing::FileSize;
using testing::HasShape;
using testing::Host;
using testing::PrintFiles;
using testing::ReadBytes;
using testing::TempDir;
using testing::U32At;
using testing::WaitForState;

constexpr const char* kIsoShape = "####-##-##T##:##:##Z";
constexpr int kIdle = 0, kArmed = 1, kRecording = 2, kFinishing = 3, kFailed = 4;

Json Positions(const Playhead& p) {
  Json o = Json::object();
  PutPosition(o, p);
  return o;
}

// The output of `sox --i <flag> <path>`, without the line end.
std::string SoxInfo(const char* flag, const std::string& path) {
  const std::string command = std::string(ZAVRO_SOX) + " --i " + flag + " '" + path + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class PrintRecorderTest : public ::testing::Test {
 protected:
  PrintRecorder::Options Options(const std::string& title = "Logic Pro") {
    PrintRecorder::Options o;
    o.folder = dir_.Path();
    o.title = title;
    o.trackId = "trk_42";
    o.send = log_.Sink();
    return o;
  }

  void Arm(const PrintRecorder::Options& options) {
    std::string error;
    ASSERT_TRUE(recorder_.Arm(options, error)) << error;
  }

  // The samples of a finished print, as stored.
  std::vector<float> Samples(const std::string& file) {
    const auto b = ReadBytes(dir_.File(file), 58);
    std::vector<float> s(b.size() / 4);
    std::memcpy(s.data(), b.data(), s.size() * 4);
    return s;
  }

  void TearDown() override { gate_.Open(); }

  TempDir dir_;
  testing::Gate gate_;
  EventLog log_;
  Host host_;
  PrintRecorder recorder_;
};

TEST(PrintRecorderNames, StateNames) {
  const char* names[] = {"idle", "armed", "recording", "finishing", "failed"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(StateName(i), names[i]);
}

TEST(PrintRecorderNames, FileNames) {
  struct Case {
    const char* title;
    const char* name;
  };
  const Case cases[] = {
      {"Logic Pro", "ZAVRO Print 2025-03-07 142530 Logic Pro 0123abcd.wav"},
      {"Logic Pro (Rosetta)", "ZAVRO Print 2025-03-07 142530 Logic Pro Rosetta 0123abcd.wav"},
      {"?!/..*", "ZAVRO Print 2025-03-07 142530 0123abcd.wav"},
      {"", "ZAVRO Print 2025-03-07 142530 0123abcd.wav"},
      {"   ", "ZAVRO Print 2025-03-07 142530 0123abcd.wav"},
      {"Studio One \xC3\xBC ", "ZAVRO Print 2025-03-07 142530 Studio One 0123abcd.wav"},
      {"../../etc/passwd", "ZAVRO Print 2025-03-07 142530 etcpasswd 0123abcd.wav"},
      // 41 bytes once cleaned: cut to 40, which here ends in a space.
      {"abcdefghijklmnopqrstuvwxyz abcdefghijkl mnop",
       "ZAVRO Print 2025-03-07 142530 abcdefghijklmnopqrstuvwxyz abcdefghijkl  0123abcd.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintRecorder::FileName(c.title, "0123abcd4567ef89", "2025-03-07 142530"), c.name) << c.title;
  }
}

TEST(PrintRecorderNames, IsoNowIsUtcToTheSecond) {
  EXPECT_TRUE(HasShape(PrintRecorder::IsoNow(), kIsoShape)) << PrintRecorder::IsoNow();
}

TEST_F(PrintRecorderTest, OneSecondOfPlayBecomesACompleteFile) {
  Arm(Options());
  EXPECT_EQ(recorder_.State(), kArmed);
  host_.Stop(recorder_);  // a stopped transport does not start the print
  EXPECT_EQ(recorder_.State(), kArmed);

  const Playhead start = host_.Play(recorder_, 1000);
  EXPECT_EQ(recorder_.State(), kRecording);
  for (int i = 1; i < 48; ++i) host_.Play(recorder_, 1000);
  EXPECT_DOUBLE_EQ(recorder_.SecondsRecorded(), 1.0);
  const Playhead end = host_.Stop(recorder_);
  EXPECT_EQ(recorder_.State(), kFinishing);
  ASSERT_TRUE(log_.WaitForCount(2));
  EXPECT_EQ(recorder_.State(), kIdle);

  const auto events = log_.Events();
  ASSERT_EQ(log_.Types(), (std::vector<std::string>{"print.started", "print.ready"}));
  const Json& started = events[0];
  const Json& ready = events[1];
  const std::string id = StringField(started, "printId");
  EXPECT_TRUE(HasShape(id, "%%%%%%%%%%%%%%%%")) << id;
  Json expectedStarted = Positions(start);
  expectedStarted["t"] = "print.started";
  expectedStarted["printId"] = id;
  EXPECT_EQ(started, expectedStarted);

  const std::string file = StringField(ready, "file");
  EXPECT_EQ(StringField(ready, "printId"), id);
  EXPECT_TRUE(HasShape(file, "ZAVRO Print ####-##-## ###### Logic Pro " + id.substr(0, 8) + ".wav")) << file;
  EXPECT_EQ(ready["frames"], 48000);
  EXPECT_TRUE(ready["frames"].is_number_unsigned());
  EXPECT_TRUE(ready["sampleRate"].is_number_float());
  EXPECT_EQ(ready["sampleRate"], 48000.0);
  EXPECT_EQ(ready["channels"], 2);
  const Json& meta = ready["meta"];
  EXPECT_EQ(meta["start"], Positions(start));
  EXPECT_EQ(meta["end"], Positions(end));
  EXPECT_EQ(meta["discontinuities"], Json::array());
  EXPECT_EQ(meta["droppedFrames"], 0);
  EXPECT_EQ(meta["offline"], false);
  EXPECT_EQ(meta["trackId"], "trk_42");
  EXPECT_TRUE(HasShape(StringField(meta, "startedAt"), kIsoShape));
  EXPECT_TRUE(HasShape(StringField(meta, "endedAt"), kIsoShape));
  EXPECT_LE(StringField(meta, "startedAt"), StringField(meta, "endedAt"));
  EXPECT_EQ(meta.size(), 8u);

  EXPECT_EQ(dir_.Names(), std::vector<std::string>{file});
  EXPECT_EQ(recorder_.LastFile(), dir_.File(file));
  EXPECT_EQ(recorder_.LastError(), "");
  EXPECT_EQ(FileSize(dir_.File(file)), 58u + 8u * 48000);
  const auto header = ReadBytes(dir_.File(file), 0, 58);
  EXPECT_EQ(U32At(header, 46), 48000u);
  EXPECT_EQ(U32At(header, 54), 8u * 48000);
  const auto samples = Samples(file);
  ASSERT_EQ(samples.size(), host_.Played().size());
  EXPECT_EQ(std::memcmp(samples.data(), host_.Played().data(), samples.size() * 4), 0);
}

TEST_F(PrintRecorderTest, OtherToolsReadThePrint) {
  PrintRecorder::Options options = Options();
  options.sampleRate = 44100;
  Arm(options);
  for (int i = 0; i < 40; ++i) host_.Play(recorder_, 441);
  host_.Stop(recorder_);
  ASSERT_TRUE(log_.WaitForCount(2));
  const std::string path = recorder_.LastFile();
  ASSERT_FALSE(path.empty());

  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.frames, 40 * 441);
  std::vector<float> read(static_cast<size_t>(info.frames) * 2);
  EXPECT_EQ(sf_readf_float(sf, read.data(), info.frames), info.frames);
  sf_close(sf);
  ASSERT_EQ(read.size(), host_.Played().size());
  EXPECT_EQ(std::memcmp(read.data(), host_.Played().data(), read.size() * 4), 0);

  EXPECT_EQ(SoxInfo("-t", path), "wav");
  EXPECT_EQ(SoxInfo("-r", path), "44100");
  EXPECT_EQ(SoxInfo("-c", path), "2");
  EXPECT_EQ(SoxInfo("-s", path), "17640");
  EXPECT_EQ(SoxInfo("-b", path), "32");
  EXPECT_EQ(SoxInfo("-e", path), "Floating Point PCM");
}

TEST_F(PrintRecorderTest, MonoIsRecordedOnBothSidesAndNoInputAsSilence) {
  for (const int channels : {1, 0, 2}) {
    host_.Clear();
    const size_t before = log_.Events().size();
    Arm(Options());
    for (int i = 0; i < 7; ++i) host_.Play(recorder_, 333, channels);
    host_.Stop(recorder_);
    ASSERT_TRUE(log_.WaitForCount(before + 2));
    const std::string file = StringField(log_.Events().back(), "file");
    const auto samples = Samples(file);
    ASSERT_EQ(samples.size(), 7u * 333 * 2) << channels;
    EXPECT_EQ(std::memcmp(samples.data(), host_.Played().data(), samples.size() * 4), 0) << channels;
  }
  EXPECT_EQ(PrintFiles(dir_.Path()).size(), 3u);
}

TEST_F(PrintRecorderTest, TempoChangesAndJumpsAreListedAsDiscontinuities) {
  Arm(Options());
  host_.Play(recorder_, 512);
  host_.Play(recorder_, 512);
  host_.SetTempo(130);
  const Playhead tempo = host_.Play(recorder_, 512);
  host_.Jump(4800);
  const Playhead jump = host_.Play(recorder_, 512);
  host_.Play(recorder_, 512);
  host_.Stop(recorder_);
  ASSERT_TRUE(log_.WaitForCount(2));
  const Json list = log_.Events()[1]["meta"]["discontinuities"];
  EXPECT_EQ(list, (Json{{{"frame", 1024}, {"ppq", tempo.ppq}}, {{"frame", 1536}, {"ppq", jump.ppq}}}));
}

TEST_F(PrintRecorderTest, ArmIsRefusedWhileAPrintRuns) {
  // The recorder thread is held while it announces the print, so "finishing" lasts.
  log_.SetHook(gate_.Hook());
  Arm(Options());
  std::string error;
  for (int step = 0; step < 3; ++step) {
    if (step == 1) host_.Play(recorder_, 512);
    if (step == 2) host_.Stop(recorder_);
    EXPECT_EQ(recorder_.State(), step == 0 ? kArmed : step == 1 ? kRecording : kFinishing);
    EXPECT_FALSE(recorder_.Arm(Options(), error));
    EXPECT_EQ(error, "A print is already running.");
  }
  gate_.Open();
  ASSERT_TRUE(log_.WaitForCount(2));
  EXPECT_EQ(log_.Types(), (std::vector<std::string>{"print.started", "print.ready"}));
  EXPECT_EQ(PrintFiles(dir_.Path()).size(), 1u);
}

TEST_F(PrintRecorderTest, ArmWithoutAFolderKeepsTheFailure) {
  PrintRecorder::Options broken = Options();
  broken.folder = dir_.File("missing");
  Arm(broken);
  ASSERT_TRUE(WaitForState(recorder_, kFailed));
  const std::string failure = recorder_.LastError();
  EXPECT_FALSE(failure.empty());

  PrintRecorder::Options none = Options();
  none.folder.clear();
  std::string error;
  EXPECT_FALSE(recorder_.Arm(none, error));
  EXPECT_EQ(error, "Open ZAVRO to print.");
  EXPECT_EQ(recorder_.State(), kFailed);
  EXPECT_EQ(recorder_.LastError(), failure);

  Arm(Options());
  EXPECT_EQ(recorder_.State(), kArmed);
  EXPECT_EQ(recorder_.LastError(), "");
  recorder_.Cancel();
  EXPECT_TRUE(WaitForState(recorder_, kIdle));
}

// Prints that end before any audio was written leave nothing and say nothing.
TEST_F(PrintRecorderTest, PrintsWithoutAudioLeaveNoTrace) {
  struct Case {
    const char* what;
    void (*run)(PrintRecorder&, Host&);
  };
  const Case cases[] = {
      {"stop while armed", [](PrintRecorder& r, Host&) { r.Stop(); }},
      {"stop, then the transport plays", [](PrintRecorder& r, Host& h) { r.Stop(); h.Play(r, 512); }},
      {"transport stops before any frame", [](PrintRecorder& r, Host& h) { h.Play(r, 0); h.Stop(r); }},
      {"cancel while armed", [](PrintRecorder& r, Host&) { r.Cancel(); }},
  };
  for (const Case& c : cases) {
    Arm(Options());
    c.run(recorder_, host_);
    EXPECT_TRUE(WaitForState(recorder_, kIdle)) << c.what;
    EXPECT_TRUE(dir_.Names().empty()) << c.what << ": idle, yet a file is left";
    std::string error;
    EXPECT_TRUE(recorder_.Arm(Options(), error)) << c.what;  // joins the print's thread
    recorder_.Cancel();
    EXPECT_TRUE(WaitForState(recorder_, kIdle)) << c.what;
    EXPECT_TRUE(dir_.Names().empty()) << c.what;
    EXPECT_TRUE(log_.Events().empty()) << c.what;
    EXPECT_EQ(recorder_.LastError(), "") << c.what;
  }
}

TEST_F(PrintRecorderTest, StopEndsThePrintAtTheNextCallback) {
  Arm(Options());
  host_.Play(recorder_, 512);
  host_.Play(recorder_, 512);
  recorder_.Stop();
  EXPECT_EQ(recorder_.State(), kRecording);
  const Playhead end = host_.Play(recorder_, 512);  // not recorded
  EXPECT_EQ(recorder_.State(), kFinishing);
  ASSERT_TRUE(log_.WaitForCount(2));
  const Json ready = log_.Events()[1];
  EXPECT_EQ(ready["frames"], 1024);
  EXPECT_EQ(ready["meta"]["end"], Positions(end));
}

// The 4 GiB cap, reached without writing 4 GiB: the print's file starts out sparse.
TEST_F(PrintRecorderTest, APrintAtTheSizeCapEndsAtTheLastWholeBlock) {
  const uint64_t kMaxFrames = 536870904;
  testing::PrintRecorderTestAccess::SetPresetFrames(recorder_, kMaxFrames - (3 * 512 + 100));
  Arm(Options());
  for (int i = 0; i < 6; ++i) host_.Play(recorder_, 512);
  host_.Stop(recorder_);
  ASSERT_TRUE(log_.WaitForCount(2));
  ASSERT_EQ(log_.Types(), (std::vector<std::string>{"print.started", "print.ready"}));
  EXPECT_EQ(log_.Events()[1]["frames"], kMaxFrames - 100);
  EXPECT_EQ(recorder_.State(), kIdle);

  const std::string path = recorder_.LastFile();
  EXPECT_EQ(FileSize(path), 58 + 8 * (kMaxFrames - 100));
  const auto tail = ReadBytes(path, 58 + 8 * (kMaxFrames - 100 - 1536));
  ASSERT_EQ(tail.size(), 1536u * 8);
  EXPECT_EQ(std::memcmp(tail.data(), host_.Played().data(), tail.size()), 0);
  EXPECT_EQ(SoxInfo("-s", path), std::to_string(kMaxFrames - 100));
}

}  // namespace
}  // namespace zavro
