// The simulated Mac's audio system end to end, in-process: taps, aggregate devices and IO procs on
// described worlds, the exact samples the IO block receives, the timeline changing the objects,
// listeners on the main loop, refusals with their statuses, and the object log.

#include "live-tap/platform/simulated/SimulatedAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "common/testing/AllocCounter.h"
#include "common/testing/TempDir.h"
#include "live-tap/platform/simulated/testing/SimulatedMacs.h"
#include "live-tap/platform/simulated/SimulatedSignal.h"

namespace zavro::livetap {
namespace {

using namespace std::chrono_literals;
using livetap::testing::makeMac;
using livetap::testing::runMainLoop;
using livetap::testing::SteppedMac;

// One IO cycle of 512 frames at 48 kHz, in world time (rounded up, so that n cycles from a cycle
// reach the n-th one after it).
constexpr auto kCycle = std::chrono::nanoseconds(10'666'667);

// A world on a clock the test steps, with no main loop running.
std::unique_ptr<SteppedMac> steppedMac(const std::string& text) {
  auto mac = std::make_unique<SteppedMac>(text);
  mac->clock().release();
  return mac;
}

TapDescription tapOf(std::vector<AudioObjectID> processes, std::string uuid = "TAP-UUID") {
  TapDescription d;
  d.processes = std::move(processes);
  d.uuid = std::move(uuid);
  d.name = "ZAVRO Live";
  return d;
}

AggregateDescription aggregateOn(std::string mainUid, std::string tapUuid,
                                 std::string uid = "zavro.test.live.tap.1") {
  AggregateDescription d;
  d.name = "ZAVRO Live tap";
  d.uid = std::move(uid);
  d.mainSubDevice = mainUid;
  d.subDevices = {mainUid};
  d.taps = {{std::move(tapUuid), true}};
  return d;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// What the IO block saw, copied into storage taken before the IO starts, so that the block itself
// allocates nothing and the test can count the IO thread's allocations.
struct Recording {
  static constexpr int kCallbacks = 12;
  static constexpr std::size_t kMaxBuffers = 8;
  static constexpr std::size_t kMaxFloats = 4096;

  struct Call {
    std::size_t buffers = 0;
    std::array<InputBuffer, kMaxBuffers> shape{};  // data pointers cleared
    std::array<std::array<float, kMaxFloats>, kMaxBuffers> samples{};
  };
  std::vector<Call> calls = std::vector<Call>(kCallbacks);
  std::atomic<int> count{0};
  std::atomic<std::uint64_t> allocations{~0ull};

  void operator()(std::span<const InputBuffer> input, const IOCycleTime&) {
    const int n = count.load(std::memory_order_relaxed);
    if (n == 0) zavro::testing::StartCountingAllocations();
    if (n >= kCallbacks) return;
    Call& call = calls[static_cast<std::size_t>(n)];
    call.buffers = input.size();
    for (std::size_t b = 0; b < input.size() && b < kMaxBuffers; ++b) {
      call.shape[b] = {nullptr, input[b].byteSize, input[b].channels};
      const std::size_t floats = std::min<std::size_t>(input[b].byteSize / 4, kMaxFloats);
      const auto* data = static_cast<const float*>(input[b].data);
      std::copy(data, data + floats, call.samples[b].begin());
    }
    if (n == kCallbacks - 1) {
      allocations.store(zavro::testing::StopCountingAllocations());
    }
    count.store(n + 1, std::memory_order_release);
  }
};

// Two covered processes play, a third one does not count; the output device has two input
// streams of its own. Every callback carries 512 frames: the device's buffers first (0.75, never
// audio), then the tap's, interleaved or one per channel as the tap's format says, holding exactly
// the float sum of the covered processes' signals at consecutive tap frames. The IO thread
// allocates nothing between callbacks, and the object log shows every object created and
// destroyed, in order.
TEST(SimulatedAudio, DeliversTheDeviceInputsThenTheTapsMixDown) {
  for (const bool interleaved : {true, false}) {
    SCOPED_TRACE(interleaved ? "interleaved" : "non-interleaved");
    zavro::testing::TempDir dir("zavro-sim");
    ASSERT_FALSE(dir.Path().empty());
    const std::string log = dir.File("objects.log");
    auto world = steppedMac(R"({"macos": "14.4", "objectLog": ")" + log + R"(",
      "devices": [{"uid": "Speakers", "rate": 48000, "inputStreams": 2}],
      "defaultOutput": "Speakers",
      "tapFormat": {"interleaved": )" + std::string(interleaved ? "true" : "false") + R"(,
                    "channels": 2},
      "processes": [{"pid": 500, "audio": {"tone": 440}},
                    {"pid": 501, "ppid": 500, "audio": {"tone": 1000}},
                    {"pid": 502, "audio": {"tone": 3000}}]})");
    AudioSystem& audio = world->mac().audio();

    const auto objects = audio.processObjectList();
    ASSERT_TRUE(objects.ok());
    ASSERT_EQ(objects.value.size(), 3u);
    EXPECT_EQ(audio.processPID(objects.value[1]).value, 501);
    EXPECT_EQ(audio.translatePIDToProcessObject(502).value, objects.value[2]);
    EXPECT_EQ(audio.processIsRunningOutput(objects.value[0]).value, 1u);

    const auto tap = audio.createProcessTap(tapOf({objects.value[0], objects.value[1]}));
    ASSERT_TRUE(tap.ok());
    const auto format = audio.tapFormat(tap.value);
    ASSERT_TRUE(format.ok());
    EXPECT_EQ(format.value.sampleRate, 48000);
    EXPECT_EQ(format.value.channelsPerFrame, 2u);
    EXPECT_EQ((format.value.formatFlags & kAudioFormatFlagIsNonInterleaved) != 0, !interleaved);

    const auto aggregate = audio.createAggregateDevice(aggregateOn("Speakers", "TAP-UUID"));
    ASSERT_TRUE(aggregate.ok());
    EXPECT_EQ(audio.nominalSampleRate(aggregate.value).value, 48000);
    Recording recording;
    const auto proc = audio.createIOProc(aggregate.value, std::ref(recording));
    ASSERT_TRUE(proc.ok());
    ASSERT_EQ(audio.startDevice(aggregate.value, proc.value), 0);
    // The first cycle comes at once, then one every 512 frames.
    ASSERT_TRUE(world->advanceBy((Recording::kCallbacks - 1) * kCycle));
    ASSERT_EQ(audio.stopDevice(aggregate.value, proc.value), 0);
    const int calls = recording.count.load(std::memory_order_acquire);
    ASSERT_EQ(calls, Recording::kCallbacks);
    EXPECT_EQ(recording.allocations.load(), 0u);

    const std::size_t tapBuffers = interleaved ? 1 : 2;
    for (std::size_t c = 0; c < static_cast<std::size_t>(calls); ++c) {
      const Recording::Call& call = recording.calls[c];
      ASSERT_EQ(call.buffers, 2 + tapBuffers) << c;
      for (std::size_t b = 0; b < 2; ++b) {
        EXPECT_EQ(call.shape[b].channels, 1u);
        ASSERT_EQ(call.shape[b].byteSize, 512 * 4u);
        for (std::size_t f = 0; f < 512; ++f) ASSERT_EQ(call.samples[b][f], 0.75f);
      }
      for (std::size_t b = 2; b < call.buffers; ++b) {
        EXPECT_EQ(call.shape[b].channels, interleaved ? 2u : 1u);
        EXPECT_EQ(call.shape[b].byteSize, (interleaved ? 2 : 1) * 512 * 4u);
      }
      for (std::size_t f = 0; f < 512; ++f) {
        const std::int64_t k = static_cast<std::int64_t>(c * 512 + f);
        for (int ch = 0; ch < 2; ++ch) {
          float expected = 0.0f;
          expected += simulatedSample(440, 48000, k, ch);
          expected += simulatedSample(1000, 48000, k, ch);
          const float got = interleaved ? call.samples[2][f * 2 + static_cast<std::size_t>(ch)]
                                        : call.samples[2 + static_cast<std::size_t>(ch)][f];
          ASSERT_EQ(got, expected) << "call " << c << " frame " << f << " channel " << ch;
        }
      }
    }

    EXPECT_EQ(audio.destroyIOProc(aggregate.value, proc.value), 0);
    EXPECT_EQ(audio.destroyAggregateDevice(aggregate.value), 0);
    EXPECT_EQ(audio.destroyProcessTap(tap.value), 0);
    EXPECT_EQ(audio.destroyProcessTap(tap.value), kAudioHardwareBadObjectError);
    const std::string t = std::to_string(tap.value);
    const std::string a = std::to_string(aggregate.value);
    const std::string p = std::to_string(proc.value);
    EXPECT_EQ(lines(zavro::testing::ReadFile(log)),
              (std::vector<std::string>{"create tap " + t, "create aggregate " + a,
                                        "create ioproc " + p, "start ioproc " + p,
                                        "stop ioproc " + p, "destroy ioproc " + p,
                                        "destroy aggregate " + a, "destroy tap " + t}));
  }
}

// A tap whose description is replaced in place mixes the new processes from then on and keeps
// counting its frames; destroying a running aggregate device stops its IO and takes its IO proc
// with it (the log stays balanced).
TEST(SimulatedAudio, UpdatesATapInPlaceAndStopsWithItsDevice) {
  zavro::testing::TempDir dir("zavro-sim");
  const std::string log = dir.File("objects.log");
  auto world = steppedMac(R"({"macos": "14.4", "objectLog": ")" + log + R"(",
    "devices": [{"uid": "Speakers", "rate": 48000}], "defaultOutput": "Speakers",
    "processes": [{"pid": 500, "audio": {"tone": 440}}, {"pid": 501, "audio": {"tone": 1000}}]})");
  AudioSystem& audio = world->mac().audio();
  const auto objects = audio.processObjectList().value;
  const auto tap = audio.createProcessTap(tapOf({objects[0]}));
  const auto aggregate = audio.createAggregateDevice(aggregateOn("Speakers", "TAP-UUID"));
  ASSERT_TRUE(aggregate.ok());
  // Right channel = position, left = the tone: the latest callback's first frame and its tone.
  std::atomic<std::int64_t> firstFrame{-1};
  std::atomic<float> left{0};
  std::atomic<int> calls{0};
  const auto proc = audio.createIOProc(aggregate.value, [&](std::span<const InputBuffer> in,
                                                            const IOCycleTime&) {
    const auto* data = static_cast<const float*>(in.back().data);
    firstFrame.store(static_cast<std::int64_t>(std::lround(data[3] * 32768.0 / 0.25)) - 1);
    left.store(data[2]);
    calls.fetch_add(1);
  });
  ASSERT_EQ(audio.startDevice(aggregate.value, proc.value), 0);
  ASSERT_TRUE(world->advanceBy(2 * kCycle));
  EXPECT_EQ(calls.load(), 3);

  EXPECT_EQ(audio.setTapDescription(tap.value, tapOf({objects[1]}, "OTHER-UUID")),
            kAudioHardwareIllegalOperationError);
  ASSERT_EQ(audio.setTapDescription(tap.value, tapOf({objects[1]})), 0);
  ASSERT_TRUE(world->advanceBy(2 * kCycle));
  EXPECT_EQ(calls.load(), 5);
  ASSERT_EQ(audio.stopDevice(aggregate.value, proc.value), 0);  // the values hold still
  EXPECT_EQ(firstFrame.load(), 4 * 512);  // the fifth cycle's
  EXPECT_EQ(left.load(), simulatedSample(1000, 48000, firstFrame.load() + 1, 0));

  // Started again, the IO goes on with the tap's next frames; destroying the device stops it for
  // good, however long the world runs on.
  ASSERT_EQ(audio.startDevice(aggregate.value, proc.value), 0);
  ASSERT_TRUE(world->advanceBy(kCycle));
  EXPECT_EQ(calls.load(), 7);
  EXPECT_EQ(firstFrame.load(), 6 * 512);
  EXPECT_EQ(audio.destroyAggregateDevice(aggregate.value), 0);
  ASSERT_TRUE(world->advanceBy(10 * kCycle));
  EXPECT_EQ(calls.load(), 7);
  EXPECT_EQ(audio.stopDevice(aggregate.value, proc.value), kAudioHardwareBadObjectError);
  EXPECT_EQ(audio.destroyProcessTap(tap.value), 0);
  const std::string p = std::to_string(proc.value);
  const std::string a = std::to_string(aggregate.value);
  const auto logged = lines(zavro::testing::ReadFile(log));
  ASSERT_EQ(logged.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(logged.begin() + 3, logged.end() - 1),
            (std::vector<std::string>{"start ioproc " + p, "stop ioproc " + p, "start ioproc " + p,
                                      "stop ioproc " + p, "destroy ioproc " + p,
                                      "destroy aggregate " + a}));
}

// A covered process that falls silent, plays again and quits is heard only while it plays; the IO
// block keeps being called with zeros (both channels) while nothing covered plays.
TEST(SimulatedAudio, ATapHearsItsProcessesOnlyWhilePlaying) {
  auto world = steppedMac(R"({"macos": "14.4",
    "devices": [{"uid": "Speakers", "rate": 48000}], "defaultOutput": "Speakers",
    "processes": [{"pid": 500, "audio": {"tone": 440}}],
    "timeline": [{"at": 3, "do": "silence", "pid": 500}, {"at": 6, "do": "play", "pid": 500},
                 {"at": 9, "do": "quit", "pid": 500}]})");
  AudioSystem& audio = world->mac().audio();
  const auto tap = audio.createProcessTap(tapOf(audio.processObjectList().value));
  const auto aggregate = audio.createAggregateDevice(aggregateOn("Speakers", "TAP-UUID"));
  ASSERT_TRUE(aggregate.ok());
  constexpr int kMost = 1 << 14;
  std::vector<std::uint8_t> heard(kMost);  // per callback: 1 when any sample was not 0
  std::atomic<int> calls{0};
  const auto proc = audio.createIOProc(aggregate.value, [&](std::span<const InputBuffer> in,
                                                            const IOCycleTime&) {
    const int n = calls.load(std::memory_order_relaxed);
    if (n >= kMost) return;
    const auto* data = static_cast<const float*>(in.back().data);
    bool any = false;
    for (std::size_t i = 0; i < in.back().byteSize / 4; ++i) any = any || data[i] != 0.0f;
    heard[static_cast<std::size_t>(n)] = any ? 1 : 0;
    calls.store(n + 1, std::memory_order_release);
  });
  ASSERT_EQ(audio.startDevice(aggregate.value, proc.value), 0);
  ASSERT_TRUE(world->advanceTo(10500ms));
  ASSERT_EQ(audio.stopDevice(aggregate.value, proc.value), 0);
  const int n = calls.load(std::memory_order_acquire);
  ASSERT_LT(n, kMost);
  std::vector<std::uint8_t> runs;  // the pattern, each run of equal callbacks once
  for (int i = 0; i < n; ++i) {
    if (runs.empty() || runs.back() != heard[static_cast<std::size_t>(i)]) {
      runs.push_back(heard[static_cast<std::size_t>(i)]);
    }
  }
  EXPECT_EQ(runs, (std::vector<std::uint8_t>{1, 0, 1, 0}));
  (void)audio.destroyIOProc(aggregate.value, proc.value);
  (void)audio.destroyAggregateDevice(aggregate.value);
  (void)audio.destroyProcessTap(tap.value);
}

// The timeline changes the world at its times: a process that starts playing gets an object, one
// that quits loses it (and its app and its place in the process table), the default output device
// changes and a rate changes, their listeners (and the process list's, at each object that comes
// or goes) firing on the main loop's thread.
TEST(SimulatedAudio, TimelineChangesObjectsAndFiresListenersOnTheMainLoop) {
  auto mac = makeMac(R"({"macos": "14.4", "speed": 20,
    "devices": [{"uid": "Speakers", "rate": 48000}, {"uid": "Headphones", "rate": 44100}],
    "defaultOutput": "Speakers",
    "processes": [
      {"pid": 500, "app": {"name": "Music"}, "audio": {"tone": 440}},
      {"pid": 501, "ppid": 500, "app": {"name": "Helper", "policy": "accessory"},
       "audio": {"tone": 1000}},
      {"pid": 502, "ppid": 500}],
    "timeline": [{"at": 5, "do": "play", "pid": 502},
                 {"at": 6, "do": "quit", "pid": 501},
                 {"at": 7, "do": "defaultOutput", "uid": "Headphones"},
                 {"at": 8, "do": "rate", "uid": "Speakers", "rate": 96000}]})");
  AudioSystem& audio = mac->audio();
  const auto before = audio.processObjectList().value;
  ASSERT_EQ(before.size(), 2u);
  const AudioObjectID speakers = audio.defaultOutputDevice().value;
  ASSERT_NE(speakers, 0u);
  EXPECT_EQ(audio.deviceUID(speakers).value, "Speakers");
  EXPECT_EQ(mac->workspace().runningApplications().size(), 2u);

  const auto mainThread = std::this_thread::get_id();
  int fired = 0;
  AudioObjectID newDefault = 0;
  double newRate = 0;
  bool offThread = false;
  const auto done = [&] {
    offThread = offThread || std::this_thread::get_id() != mainThread;
    if (++fired == 2) mac->mainLoop().quit();
  };
  ASSERT_EQ(audio.addDefaultOutputDeviceListener([&] {
    newDefault = audio.defaultOutputDevice().value;
    done();
  }), 0);
  ASSERT_EQ(audio.addNominalSampleRateListener(speakers, [&] {
    newRate = audio.nominalSampleRate(speakers).value;
    done();
  }), 0);
  std::vector<std::size_t> listSizes;  // the process list as each notice found it
  ASSERT_EQ(audio.addProcessObjectListListener([&] {
    offThread = offThread || std::this_thread::get_id() != mainThread;
    listSizes.push_back(audio.processObjectList().value.size());
  }), 0);
  ASSERT_TRUE(runMainLoop(*mac, 20s));
  EXPECT_FALSE(offThread);
  EXPECT_EQ(listSizes, (std::vector<std::size_t>{3, 2})) << "502 came, then 501 went";
  EXPECT_EQ(audio.deviceUID(newDefault).value, "Headphones");
  EXPECT_EQ(newRate, 96000);

  const auto after = audio.processObjectList().value;
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(audio.processPID(after[1]).value, 502);
  EXPECT_EQ(audio.processPID(before[1]).status, kAudioHardwareBadObjectError);
  EXPECT_EQ(audio.translatePIDToProcessObject(501).value, 0u);
  const auto apps = mac->workspace().runningApplications();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].localizedName, "Music");
  EXPECT_FALSE(mac->processes().allParents().contains(501));
  EXPECT_EQ(mac->processes().nullSignal(501), ProcessProbe::gone);
  EXPECT_EQ(mac->processes().nullSignal(502), ProcessProbe::exists);
}

// Each failure the description names is returned by its call with its status, after the calls
// before it succeeded; descriptions naming nothing that exists are refused too.
TEST(SimulatedAudio, FailuresReturnTheirStatuses) {
  const char* const calls[] = {"tapCreate",  "tapFormat",   "aggregateCreate", "ioProc",
                               "deviceStart", "nominalRate", "processTable",    "eventTap"};
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(calls[i]);
    const OSStatus status = 1000 + static_cast<OSStatus>(i);
    auto mac = makeMac(R"({"macos": "14.4", "devices": [{"uid": "Speakers"}],
      "defaultOutput": "Speakers", "processes": [{"pid": 500, "audio": {"tone": 440}}],
      "failures": {")" + std::string(calls[i]) + R"(": )" + std::to_string(status) + "}}");
    AudioSystem& audio = mac->audio();
    std::vector<OSStatus> got;
    const auto tap = audio.createProcessTap(tapOf(audio.processObjectList().value));
    got.push_back(tap.status);
    got.push_back(audio.tapFormat(tap.value).status);
    const auto aggregate = audio.createAggregateDevice(aggregateOn("Speakers", "TAP-UUID"));
    got.push_back(aggregate.status);
    const auto proc =
        audio.createIOProc(aggregate.value, [](std::span<const InputBuffer>, const IOCycleTime&) {});
    got.push_back(proc.status);
    got.push_back(audio.startDevice(aggregate.value, proc.value));
    got.push_back(audio.nominalSampleRate(audio.defaultOutputDevice().value).status);
    got.push_back(mac->processes().allParents().empty() ? status : 0);
    got.push_back(mac->eventTaps().createListenOnlyTap(~0ull, [](const InputEvent&) {}) ? 0
                                                                                        : status);
    EXPECT_EQ(got[i], status);
    for (std::size_t j = 0; j < i && j < 5; ++j) EXPECT_EQ(got[j], 0) << calls[j];
    for (std::size_t j = 5; j < got.size(); ++j) {
      if (j != i) {
        EXPECT_EQ(got[j], 0) << calls[j];
      }
    }
    (void)audio.stopDevice(aggregate.value, proc.value);
  }

  auto mac = makeMac(R"({"macos": "14.4", "devices": [{"uid": "Speakers"}],
    "processes": [{"pid": 500, "audio": {"tone": 440}}]})");
  AudioSystem& audio = mac->audio();
  EXPECT_EQ(audio.defaultOutputDevice().value, 0u);  // no default output device
  const std::vector<AudioObjectID> objects = audio.processObjectList().value;
  ASSERT_TRUE(audio.createProcessTap(tapOf(objects)).ok());
  EXPECT_EQ(audio.createProcessTap(tapOf(objects)).status,  // the UUID is taken
            kAudioHardwareIllegalOperationError);
  EXPECT_EQ(audio.createProcessTap(tapOf({}, "OTHER-UUID")).status,  // not usable
            kAudioHardwareIllegalOperationError);
  EXPECT_NE(audio.createAggregateDevice(aggregateOn("Nowhere", "TAP-UUID")).status, 0);
  EXPECT_NE(audio.createAggregateDevice(aggregateOn("Speakers", "NO-SUCH-TAP")).status, 0);
  EXPECT_EQ(audio.tapFormat(4242).status, kAudioHardwareBadObjectError);
  EXPECT_EQ(audio.processPID(4242).status, kAudioHardwareBadObjectError);
  EXPECT_EQ(audio.createIOProc(4242, [](std::span<const InputBuffer>, const IOCycleTime&) {})
                .status,
            kAudioHardwareBadObjectError);
}

}  // namespace
}  // namespace zavro::livetap
