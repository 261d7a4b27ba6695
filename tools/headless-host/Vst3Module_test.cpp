// The real ZAVRO.vst3 bundle, loaded only through its exported entry points: scan, Ardour's
// instantiation sequence, interface answers, pass-through, buses, state and concurrency. What ships
// unless a test needs to see inside through the test hooks; then the test bundle, which differs
// from it only in answering them.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <set>
#include <thread>

#include "common/Json.h"
#include "plugin/vst3/StreamIO.h"
#include "plugin/vst3/Strings.h"
#include "plugin/vst3/abi/View.h"
#include "tools/headless-host/AudioRun.h"
#include "tools/headless-host/EditorProbe.h"
#include "tools/headless-host/Scan.h"

namespace zavro::host {
namespace {

const char* const kBundle = ZAVRO_BUNDLE;
const char* const kTestBundle = ZAVRO_TEST_BUNDLE;

constexpr unsigned char kClassId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                        'Z',  'a',  'v',  'r',  'Z',  'a',  'L',  'k'};

Uid ClassId() {
  Uid u;
  std::memcpy(u.bytes, kClassId, 16);
  return u;
}

class Vst3ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Load(kBundle)); }

  // The test bundle instead, for a test that reads the plug-in through its test hooks. Call first.
  void UseTestBundle() { ASSERT_NO_FATAL_FAILURE(Load(kTestBundle)); }

  void Load(const char* bundle) {
    module_.reset();
    std::string error;
    module_ = BundleModule::Open(bundle, error);
    ASSERT_TRUE(module_) << error;
  }

  std::unique_ptr<PluginInstance> Create(HostContext& host) {
    std::string error;
    auto p = PluginInstance::Create(*module_, ClassId(), host, error);
    EXPECT_TRUE(p) << error;
    return p;
  }

  std::unique_ptr<PluginInstance> CreateStarted(HostContext& host, const ProcessConfig& config) {
    auto p = Create(host);
    std::string error;
    if (p) {
      EXPECT_TRUE(p->Start(config, error)) << error;
    }
    return p;
  }

  HostContext host_{"Ardour"};
  std::unique_ptr<BundleModule> module_;
};

TEST(Vst3ExportsTest, OnlyTheThreeEntryPointsAreExported) {
  for (const char* bundle : {kBundle, kTestBundle}) {
    const std::string command = "nm -D --defined-only " + BundleModule::ModulePathOf(bundle);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      char address[64], type[8], name[400];
      if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) symbols.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"})) << bundle;
  }
}

TEST(Vst3ScanTest, ArdoursScannerAcceptsOneEffectClass) {
  const ScanResult scan = ScanBundle(kBundle, "Ardour");
  ASSERT_TRUE(scan.ok) << scan.error;
  EXPECT_EQ(scan.factory.vendor, "ZAVRO");
  EXPECT_FALSE(scan.factory.url.empty());
  EXPECT_FALSE(scan.factory.email.empty());
  EXPECT_EQ(scan.factory.flags, 16);
  ASSERT_EQ(scan.classes.size(), 1u);
  const ScannedClass& c = scan.classes[0];
  EXPECT_EQ(std::memcmp(c.info.cid.bytes, kClassId, 16), 0);
  EXPECT_EQ(c.info.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(c.info.category, "Audio Module Class");
  EXPECT_EQ(c.info.name, "ZAVRO");
  ASSERT_TRUE(c.info.hasInfo2);
  EXPECT_EQ(c.info.classFlags, 2u);
  EXPECT_EQ(c.info.subCategories, "Fx|Tools");
  EXPECT_EQ(c.info.vendor, "");
  EXPECT_EQ(c.info.version, "0.1.0");
  EXPECT_EQ(c.info.sdkVersion, "VST 3.8.1");
  EXPECT_EQ(c.audioIn, 2);
  EXPECT_EQ(c.audioOut, 2);
  EXPECT_EQ(c.auxIn + c.auxOut + c.eventIn + c.eventOut, 0);
}

TEST(Vst3ScanTest, AMissingBundleIsReported) {
  const ScanResult scan = ScanBundle("/nonexistent/ZAVRO.vst3", "Ardour");
  EXPECT_FALSE(scan.ok);
  EXPECT_NE(scan.error.find("no module"), std::string::npos);
}

TEST_F(Vst3ModuleTest, FactoryAnswersItsInterfacesAndOnlyItsClass) {
  IPluginFactory& f = module_->Factory();
  for (const Uid& iid : {FUnknown::kIid, IPluginFactory::kIid, IPluginFactory2::kIid, IPluginFactory3::kIid}) {
    void* obj = nullptr;
    EXPECT_EQ(f.queryInterface(iid.bytes, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    static_cast<FUnknown*>(obj)->release();
  }
  void* obj = &f;
  EXPECT_EQ(f.queryInterface(IComponent::kIid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  PClassInfo info{};
  EXPECT_EQ(f.countClasses(), 1);
  EXPECT_EQ(f.getClassInfo(1, &info), kInvalidArgument);
  EXPECT_EQ(f.getClassInfo(-1, &info), kInvalidArgument);
  ASSERT_NE(module_->Factory3(), nullptr);
  PClassInfoW w{};
  ASSERT_EQ(module_->Factory3()->getClassInfoUnicode(0, &w), kResultOk);
  EXPECT_EQ(Utf16ToUtf8(w.name, std::size(w.name)), "ZAVRO");
  EXPECT_EQ(Utf16ToUtf8(w.sdkVersion, std::size(w.sdkVersion)), "VST 3.8.1");
  EXPECT_EQ(module_->Factory3()->setHostContext(host_.Unknown()), kResultOk);

  const Uid otherClass = MakeUid(1, 2, 3, 4);
  obj = &f;
  EXPECT_EQ(f.createInstance(otherClass.bytes, IComponent::kIid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  obj = &f;
  EXPECT_EQ(f.createInstance(ClassId().bytes, kIPlugViewIid.bytes, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3ModuleTest, EntryPointsCountLoadsAndTheFactoryIsShared) {
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(module_->Handle(), "ModuleEntry"));
  auto exit = reinterpret_cast<ModuleExitProc>(dlsym(module_->Handle(), "ModuleExit"));
  auto get = reinterpret_cast<GetPluginFactoryProc>(dlsym(module_->Handle(), "GetPluginFactory"));
  ASSERT_TRUE(entry && exit && get);
  EXPECT_TRUE(entry(module_->Handle()));  // a second load
  IPluginFactory* again = get();
  EXPECT_EQ(again, &module_->Factory());
  again->release();
  EXPECT_TRUE(exit());  // back to the fixture's single load; its teardown makes the last exit
}

TEST_F(Vst3ModuleTest, ComponentAnswersTheSingleComponentInterfaces) {
  auto p = Create(host_);
  ASSERT_TRUE(p);
  IComponent& c = p->Component();
  const struct {
    const char* name;
    Uid iid;
    bool answered;
  } cases[] = {
      {"FUnknown", FUnknown::kIid, true},
      {"IPluginBase", IPluginBase::kIid, true},
      {"IComponent", IComponent::kIid, true},
      {"IAudioProcessor", IAudioProcessor::kIid, true},
      {"IEditController", IEditController::kIid, true},
      {"IProcessContextRequirements", IProcessContextRequirements::kIid, true},
      {"IConnectionPoint", kIConnectionPointIid, false},
      {"IPlugView", kIPlugViewIid, false},
      {"IEditController2", kIEditController2Iid, false},
      {"IUnitInfo", kIUnitInfoIid, false},
      {"IAudioPresentationLatency", kIAudioPresentationLatencyIid, false},
      {"IPluginFactory", IPluginFactory::kIid, false},
      {"test hooks (what ships has none)", IZavroTestHooks::kIid, false},
  };
  for (const auto& k : cases) {
    void* obj = &c;
    const tresult r = c.queryInterface(k.iid.bytes, &obj);
    if (k.answered) {
      EXPECT_EQ(r, kResultOk) << k.name;
      ASSERT_NE(obj, nullptr) << k.name;
      static_cast<FUnknown*>(obj)->release();
    } else {
      EXPECT_EQ(r, kNoInterface) << k.name;
      EXPECT_EQ(obj, nullptr) << k.name;
    }
  }
  // Each interface pointer is its own sub-object and reaches the right methods.
  void* unknown = nullptr;
  void* processor = nullptr;
  void* requirements = nullptr;
  ASSERT_EQ(c.queryInterface(FUnknown::kIid.bytes, &unknown), kResultOk);
  ASSERT_EQ(c.queryInterface(IAudioProcessor::kIid.bytes, &processor), kResultOk);
  ASSERT_EQ(c.queryInterface(IProcessContextRequirements::kIid.bytes, &requirements), kResultOk);
  EXPECT_EQ(unknown, static_cast<void*>(&c));
  EXPECT_NE(processor, static_cast<void*>(&c));
  // An infinite tail: a host may otherwise stop calling a plug-in whose input is silent, and the
  // silence would be missing from prints and from the live stream.
  EXPECT_EQ(static_cast<IAudioProcessor*>(processor)->getTailSamples(), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<IAudioProcessor*>(processor)->getLatencySamples(), 0u);
  EXPECT_EQ(static_cast<IProcessContextRequirements*>(requirements)->getProcessContextRequirements(),
            uint32{kNeedTempo | kNeedTimeSignature | kNeedProjectTimeMusic | kNeedBarPositionMusic | kNeedCycleMusic |
                   kNeedTransportState});
  for (void* obj : {unknown, processor, requirements}) static_cast<FUnknown*>(obj)->release();
}

TEST_F(Vst3ModuleTest, TheTestBundleAlsoAnswersTheTestHooks) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto p = Create(host_);
  ASSERT_TRUE(p);
  ASSERT_NE(p->TestHooks(), nullptr);
  // The same object: its hooks reach the interfaces a host uses, and back.
  void* component = nullptr;
  ASSERT_EQ(p->TestHooks()->queryInterface(IComponent::kIid.bytes, &component), kResultOk);
  EXPECT_EQ(component, static_cast<void*>(&p->Component()));
  static_cast<FUnknown*>(component)->release();
  EXPECT_EQ(p->TestHooks()->openEditor(nullptr), kInvalidArgument);
  EXPECT_EQ(p->TestHooks()->idleTick(), kResultOk);
}

TEST_F(Vst3ModuleTest, ControllerHasNoParametersNoOwnStateAndOnlyTheEditorView) {
  auto p = Create(host_);
  ASSERT_TRUE(p);
  IEditController& e = p->Controller();
  EXPECT_EQ(e.getParameterCount(), 0);
  ParameterInfo info{};
  EXPECT_NE(e.getParameterInfo(0, info), kResultOk);
  MemoryStream stream;
  EXPECT_EQ(e.getControllerState(&stream), kNotImplemented);
  EXPECT_TRUE(stream.Bytes().empty());
  EXPECT_EQ(e.setComponentState(&stream), kResultOk);
  EXPECT_EQ(e.createView(nullptr), nullptr);
  EXPECT_EQ(e.createView("other"), nullptr);
  IPlugView* view = e.createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
  ViewRect size{};
  EXPECT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.Width(), 640);
  EXPECT_EQ(size.Height(), 420);
  EXPECT_EQ(view->canResize(), kResultTrue);
  // Without a frame (no run loop) nothing could read the helper: the view declines to attach.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t{1}), kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_EQ(view->release(), 0u);
  char cid[16];
  EXPECT_NE(p->Component().getControllerClassId(cid), kResultOk);
  EXPECT_EQ(e.setComponentHandler(nullptr), kResultOk);
}

TEST_F(Vst3ModuleTest, ArdoursSequenceInitialisesAndTerminatesTwiceAndReturnsEveryReference) {
  {
    auto p = CreateStarted(host_, ProcessConfig{});
    ASSERT_TRUE(p);
    EXPECT_GE(host_.NameQueries(), 1);
    EXPECT_EQ(p->Handler().HeldReferences(), 1);
    RunOptions run;
    run.blocks = 8;
    EXPECT_TRUE(RunAudio(*p, run).bitExact);
    // Extra lifecycle calls a host may make are harmless.
    EXPECT_EQ(p->Component().initialize(host_.Unknown()), kResultOk);
    p->Teardown();
    EXPECT_EQ(p->Handler().HeldReferences(), 0);
  }
  EXPECT_EQ(host_.HeldReferences(), 0);

  // Ardour's scanner: setProcessing(0) and setActive(0) without activation, then terminate.
  auto p = Create(host_);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Processor().setProcessing(0), kResultOk);
  EXPECT_EQ(p->Component().setActive(0), kResultOk);
  EXPECT_EQ(p->Component().terminate(), kResultOk);
  EXPECT_EQ(p->Component().terminate(), kResultOk);
  // Initialised again after terminate, as a host reusing the object would.
  EXPECT_EQ(p->Component().initialize(host_.Unknown()), kResultOk);
}

// The threads of this process. The plug-in's link client runs on a thread of its own.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A host's scanner creates, initialises and terminates the plug-in without activating it; that must
// never reach the desktop app. The link starts on the idle loop's first tick, and the idle loop runs
// only once the host activates the processor.
TEST_F(Vst3ModuleTest, OnlyAnActivatedInstanceStartsItsLink) {
  // ThreadSanitizer's runtime starts a thread of its own at the program's first thread creation;
  // one thread made and joined first keeps it out of the counts below.
  std::thread([] {}).join();
  const int before = ThreadCount();
  auto p = Create(host_);
  ASSERT_TRUE(p);
  const int initialised = ThreadCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ten idle periods
  EXPECT_EQ(ThreadCount(), initialised) << "the link started without an activation";

  std::string error;
  ASSERT_TRUE(p->Start(ProcessConfig{}, error)) << error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ThreadCount() == initialised && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ThreadCount(), initialised + 1) << "no link after the activation";
  p->Teardown();
  EXPECT_EQ(ThreadCount(), before);
}

// A host may process before it announces its set-up. The plug-in then knows no rate and reports none
// rather than a guess.
TEST_F(Vst3ModuleTest, BeforeTheSetupTheRateIsUnknown) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto p = Create(host_);
  ASSERT_TRUE(p);
  std::vector<float> left(64, 0.25f), right(64, 0.25f);
  float* channels[2] = {left.data(), right.data()};
  AudioBusBuffers bus{};
  bus.numChannels = 2;
  bus.channelBuffers32 = channels;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 64;
  data.numInputs = data.numOutputs = 1;
  data.inputs = data.outputs = &bus;
  ASSERT_EQ(p->Process(data), kResultOk);

  EditorProbe probe;
  ASSERT_EQ(p->TestHooks()->openEditor(&probe), kResultOk);
  ASSERT_EQ(p->TestHooks()->pageLoaded(), kResultOk);
  for (int i = 0; i < 3; ++i) p->TestHooks()->idleTick();  // one in three ticks sends the playhead
  p->TestHooks()->closeEditor();
  const Json playhead = ParseJson(probe.LastValue("playhead"));
  ASSERT_TRUE(playhead.is_object()) << probe.LastValue("playhead");
  EXPECT_TRUE(playhead.contains("sampleRate"));
  EXPECT_TRUE(AnyField(playhead, "sampleRate").is_null()) << playhead.dump();
}

TEST_F(Vst3ModuleTest, BusArrangementsAcceptMonoAndStereoOnly) {
  auto p = Create(host_);
  ASSERT_TRUE(p);
  IAudioProcessor& proc = p->Processor();
  const struct {
    SpeakerArrangement in, out;
    int32 numIns, numOuts;
    tresult result;
    int channels;  // of the buses afterwards
  } cases[] = {
      {kArrMono, kArrMono, 1, 1, kResultTrue, 1},
      {kArrStereo, kArrStereo, 1, 1, kResultTrue, 2},
      {kArrMono, kArrStereo, 1, 1, kResultFalse, 2},
      {0x3F, 0x3F, 1, 1, kResultFalse, 2},  // 5.1
      {0x1, 0x1, 1, 1, kResultFalse, 2},    // L alone is not mono
      {kArrEmpty, kArrEmpty, 1, 1, kResultFalse, 2},
      {kArrStereo, kArrStereo, 2, 1, kResultFalse, 2},
      {kArrStereo, kArrStereo, 0, 0, kResultFalse, 2},
  };
  for (const auto& k : cases) {
    SpeakerArrangement stereo = kArrStereo;
    ASSERT_EQ(proc.setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    SpeakerArrangement in[2] = {k.in, k.in}, out[2] = {k.out, k.out};
    EXPECT_EQ(proc.setBusArrangements(in, k.numIns, out, k.numOuts), k.result) << std::hex << k.in << "/" << k.out;
    BusInfo bus{};
    ASSERT_EQ(p->Component().getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, k.channels);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(proc.getBusArrangement(kInput, 0, arr), kResultOk);
    EXPECT_EQ(arr, k.channels == 1 ? kArrMono : kArrStereo);
  }
  BusInfo bus{};
  EXPECT_EQ(p->Component().getBusInfo(kAudio, kInput, 1, bus), kInvalidArgument);
  EXPECT_EQ(p->Component().getBusInfo(kEvent, kInput, 0, bus), kInvalidArgument);
  EXPECT_EQ(p->Component().getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(proc.canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(proc.canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(proc.canProcessSampleSize(2), kResultFalse);
}

TEST_F(Vst3ModuleTest, SetupIsRefusedWhenInvalid) {
  auto p = CreateStarted(host_, ProcessConfig{});
  ASSERT_TRUE(p);
  ProcessSetup bad[] = {{kRealtime, 7, 256, 44100},
                        {kRealtime, kSample32, 0, 44100},
                        {kRealtime, kSample32, 256, 0},
                        {kRealtime, kSample32, 256, std::numeric_limits<double>::infinity()}};
  for (ProcessSetup& s : bad) EXPECT_NE(p->Processor().setupProcessing(s), kResultOk);
}

// Qtractor loads a session with setActive(1), setProcessing(1) and only then setupProcessing; a
// refusal left its track silent (no buffers). The set-up is taken, the audio goes on in the new block
// size, and the new rate reaches the plug-in as a set-up before activation does.
TEST_F(Vst3ModuleTest, SetupIsTakenWhileActiveAndProcessing) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto p = Create(host_);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Component().setActive(1), kResultOk);
  ASSERT_EQ(p->Processor().setProcessing(1), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 2048, 44100};
  ASSERT_EQ(p->Processor().setupProcessing(setup), kResultOk);
  ProcessSetup same = setup;
  EXPECT_EQ(p->Processor().setupProcessing(same), kResultOk);  // a set-up that changes nothing

  RunOptions run;
  run.blockSize = 2048;
  run.blocks = 3;
  run.transport = {{0, TransportEvent::Kind::Play}};
  const RunReport r = RunAudio(*p, run);
  EXPECT_TRUE(r.bitExact) << "first difference at frame " << r.firstMismatch;
  EXPECT_EQ(r.failedCalls, 0);

  EditorProbe probe;
  ASSERT_EQ(p->TestHooks()->openEditor(&probe), kResultOk);
  ASSERT_EQ(p->TestHooks()->pageLoaded(), kResultOk);
  for (int i = 0; i < 3; ++i) p->TestHooks()->idleTick();  // one in three ticks sends the playhead
  p->TestHooks()->closeEditor();
  const Json playhead = ParseJson(probe.LastValue("playhead"));
  EXPECT_EQ(AnyField(playhead, "sampleRate"), Json(44100.0)) << probe.LastValue("playhead");
}

// A set-up may even come while the audio thread is inside process: it is swapped in between two
// blocks, and no block is lost or torn (ASan and TSan watch the buffers change hands).
TEST_F(Vst3ModuleTest, SetupsWhileTheAudioThreadProcesses) {
  auto p = CreateStarted(host_, ProcessConfig{});
  ASSERT_TRUE(p);
  RunOptions run;
  run.blocks = int64_t{1} << 40;
  run.blockSize = 256;
  run.transport = {{0, TransportEvent::Kind::Play}};
  AudioThread audio(*p, run);
  while (audio.BlocksDone() < 4) std::this_thread::yield();
  const ProcessSetup setups[] = {{kRealtime, kSample32, 4096, 96000}, {kRealtime, kSample32, 256, 44100},
                                 {kOffline, kSample32, 512, 48000}};
  for (int i = 0; i < 60; ++i) {
    ProcessSetup s = setups[i % 3];
    ASSERT_EQ(p->Processor().setupProcessing(s), kResultOk);
  }
  const int64_t seen = audio.BlocksDone();
  while (audio.BlocksDone() < seen + 4) std::this_thread::yield();
  const RunReport r = audio.Stop();
  EXPECT_TRUE(r.bitExact) << "first difference at frame " << r.firstMismatch;
  EXPECT_EQ(r.failedCalls, 0);
  EXPECT_EQ(r.allocations, 0u);
}

// Before initialize the plug-in has no host: switching it on is refused, switching off is harmless,
// and after initialize all is as usual.
TEST_F(Vst3ModuleTest, NothingSwitchesOnBeforeInitialize) {
  void* obj = nullptr;
  ASSERT_EQ(module_->Factory().createInstance(ClassId().bytes, IComponent::kIid.bytes, &obj), kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  void* q = nullptr;
  ASSERT_EQ(component->queryInterface(IAudioProcessor::kIid.bytes, &q), kResultOk);
  auto* processor = static_cast<IAudioProcessor*>(q);
  EXPECT_EQ(component->setActive(1), kNotInitialized);
  EXPECT_EQ(processor->setProcessing(1), kNotInitialized);
  EXPECT_EQ(processor->setProcessing(0), kResultOk);
  EXPECT_EQ(component->setActive(0), kResultOk);
  ASSERT_EQ(component->initialize(host_.Unknown()), kResultOk);
  EXPECT_EQ(component->setActive(1), kResultOk);
  EXPECT_EQ(processor->setProcessing(1), kResultOk);
  processor->setProcessing(0);
  component->setActive(0);
  component->terminate();
  processor->release();
  EXPECT_EQ(component->release(), 0u);
  EXPECT_EQ(host_.HeldReferences(), 0);
}

struct PassCase {
  bool sample64;
  int channels;
  int block;
};

class Vst3PassThroughTest : public Vst3ModuleTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(Vst3PassThroughTest, OutputIsTheInputBitForBitWithoutAllocating) {
  const PassCase k = GetParam();
  ProcessConfig config;
  config.sample64 = k.sample64;
  config.channels = k.channels;
  config.maxBlock = 512;
  auto p = CreateStarted(host_, config);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->ChannelsAccepted());
  ASSERT_EQ(p->Channels(), k.channels);
  for (bool inPlace : {false, true}) {
    RunOptions run;
    run.blockSize = k.block;
    run.blocks = k.block == 0 ? 4 : std::max<int64_t>(3, 2048 / k.block);
    run.inPlace = inPlace;
    run.transport = {{0, TransportEvent::Kind::Play}};
    const RunReport r = RunAudio(*p, run);
    EXPECT_EQ(r.blocks, run.blocks);
    EXPECT_EQ(r.failedCalls, 0);
    EXPECT_TRUE(r.bitExact) << "first difference at frame " << r.firstMismatch << (inPlace ? " (in place)" : "");
    EXPECT_EQ(r.allocations, 0u);
  }
}

std::string PassCaseName(const ::testing::TestParamInfo<PassCase>& info) {
  return std::string(info.param.sample64 ? "Double" : "Float") + (info.param.channels == 1 ? "Mono" : "Stereo") +
         "Block" + std::to_string(info.param.block);
}

std::vector<PassCase> AllPassCases() {
  std::vector<PassCase> cases;
  for (bool sample64 : {false, true}) {
    for (int channels : {1, 2}) {
      for (int block : {0, 1, 64, 512, 513, 4096}) cases.push_back({sample64, channels, block});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, Vst3PassThroughTest, ::testing::ValuesIn(AllPassCases()), PassCaseName);

TEST_F(Vst3ModuleTest, MissingBuffersGiveSilenceNotACrash) {
  auto p = CreateStarted(host_, ProcessConfig{});
  ASSERT_TRUE(p);
  std::vector<float> left(64, 0.25f), right(64, 0.25f);
  float* outs[2] = {left.data(), right.data()};
  AudioBusBuffers outBus{};
  outBus.numChannels = 2;
  outBus.channelBuffers32 = outs;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 64;
  data.numOutputs = 1;
  data.outputs = &outBus;
  EXPECT_EQ(p->Process(data), kResultOk);  // no input bus, no context
  EXPECT_EQ(left, std::vector<float>(64, 0.0f));
  EXPECT_EQ(right, std::vector<float>(64, 0.0f));

  float* nullChannels[2] = {nullptr, nullptr};
  AudioBusBuffers inBus{};
  inBus.numChannels = 2;
  inBus.channelBuffers32 = nullChannels;
  data.numInputs = 1;
  data.inputs = &inBus;
  outBus.channelBuffers32 = nullChannels;
  EXPECT_EQ(p->Process(data), kResultOk);  // null channel pointers on both sides
  outBus.channelBuffers32 = nullptr;
  inBus.channelBuffers32 = nullptr;
  EXPECT_EQ(p->Process(data), kResultOk);  // null channel arrays
  data.numSamples = -1;
  EXPECT_EQ(p->Process(data), kInvalidArgument);
  data.numSamples = 0;
  data.symbolicSampleSize = 5;
  EXPECT_EQ(p->Process(data), kInvalidArgument);
}

TEST_F(Vst3ModuleTest, RecognisesTheHostByTheNameItGives) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  const struct {
    const char* given;
    const char* recognised;
  } cases[] = {
      {"Ardour", "ardour"},
      {"REAPER", "REAPER"},
      {"Bitwig Studio", "Bitwig Studio"},
      {"Some Future DAW", "Unknown"},
  };
  for (const auto& k : cases) {
    HostContext host(k.given);
    auto p = Create(host);
    ASSERT_TRUE(p);
    ASSERT_NE(p->TestHooks(), nullptr);
    EditorProbe probe;
    ASSERT_TRUE(ProbeEditor(p->TestHooks(), probe));
    const Json entry = ParseJson(probe.LastHostEntry());
    EXPECT_EQ(StringField(entry, "name"), k.recognised) << k.given;
    EXPECT_EQ(StringField(entry, "format"), "VST3");
  }
}

TEST_F(Vst3ModuleTest, TheEditorPageComesFromTheBundleTheModuleWasLoadedFrom) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto p = Create(host_);
  ASSERT_TRUE(p);
  EditorProbe probe;
  ASSERT_TRUE(ProbeEditor(p->TestHooks(), probe));
  const std::vector<std::string> files = probe.LoadedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind(std::string(kTestBundle) + "/Contents/Resources/web/", 0), 0u) << files[0];
}

TEST_F(Vst3ModuleTest, TheHostTransportReachesThePlugin) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto p = CreateStarted(host_, ProcessConfig{});
  ASSERT_TRUE(p);
  EditorProbe probe;
  ASSERT_EQ(p->TestHooks()->openEditor(&probe), kResultOk);
  ASSERT_EQ(p->TestHooks()->pageLoaded(), kResultOk);
  RunOptions run;
  run.blocks = 10;
  std::string error;
  ASSERT_TRUE(ParseTransportScript("0:play,0:tempo=140,0:sig=3/4,0:loop=4-8", 48000, run.transport, error));
  ASSERT_TRUE(RunAudio(*p, run).bitExact);
  for (int i = 0; i < 3; ++i) p->TestHooks()->idleTick();  // one in three ticks sends the playhead
  p->TestHooks()->closeEditor();

  const Json playhead = ParseJson(probe.LastValue("playhead"));
  ASSERT_TRUE(playhead.is_object()) << probe.LastValue("playhead");
  const double lastBlock = 9 * 512;
  EXPECT_EQ(playhead.value("bpm", 0.0), 140.0);
  EXPECT_EQ(playhead.value("tsNum", 0), 3);
  EXPECT_EQ(playhead.value("tsDen", 0), 4);
  EXPECT_EQ(playhead.value("playing", false), true);
  EXPECT_EQ(playhead.value("looping", false), true);
  EXPECT_EQ(playhead.value("loopStartPpq", 0.0), 4.0);
  EXPECT_EQ(playhead.value("loopEndPpq", 0.0), 8.0);
  EXPECT_EQ(playhead.value("samplePos", 0.0), lastBlock);
  EXPECT_NEAR(playhead.value("ppq", 0.0), lastBlock / 48000 * 140 / 60, 1e-9);
  EXPECT_EQ(playhead.value("sampleRate", 0.0), 48000.0);
  EXPECT_EQ(playhead.value("offline", true), false);
}

// Gives the instance a song through its editor page, so its state carries more than defaults.
void SetSong(PluginInstance& p, const std::string& trackId) {
  const std::string m = PageMessage(R"({"cmd":"song.set","trackId":")" + trackId + R"(","trackTitle":"T \u00e9"})");
  ASSERT_EQ(p.TestHooks()->postPageMessage(m.data(), static_cast<int32>(m.size())), kResultOk);
}

TEST_F(Vst3ModuleTest, StateRoundTripsIntoAnotherInstance) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto a = Create(host_);
  auto b = Create(host_);
  ASSERT_TRUE(a && b);
  SetSong(*a, "track-a");
  std::vector<uint8_t> atZero, afterHeader;
  ASSERT_TRUE(a->SaveState(atZero));
  ASSERT_TRUE(a->SaveState(afterHeader, 48));  // written at the stream's position, as Ardour needs
  EXPECT_EQ(afterHeader, atZero);
  ASSERT_GE(atZero.size(), 8u);
  EXPECT_NE(std::string(atZero.begin(), atZero.end()).find("track-a"), std::string::npos);

  for (int32 maxTransfer : {0, 1, 7}) {
    auto c = Create(host_);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->LoadState(atZero, maxTransfer), kResultOk);
    std::vector<uint8_t> back;
    ASSERT_TRUE(c->SaveState(back));
    EXPECT_EQ(back, atZero) << "short reads of " << maxTransfer;
  }
}

TEST_F(Vst3ModuleTest, BadChunksRestoreNothingAndNeverCrash) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto source = Create(host_);
  auto p = Create(host_);
  ASSERT_TRUE(source && p);
  SetSong(*source, "incoming");
  SetSong(*p, "kept");
  std::vector<uint8_t> good, before;
  ASSERT_TRUE(source->SaveState(good));
  ASSERT_TRUE(p->SaveState(before));

  std::vector<std::vector<uint8_t>> bad;
  for (size_t n = 0; n + 4 < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + n);  // truncated
  auto withLength = [&](int32_t length) {
    std::vector<uint8_t> v = good;
    std::memcpy(v.data(), &length, 4);
    return v;
  };
  bad.push_back(withLength(-5));
  bad.push_back(withLength(0x7FFFFFF0));          // runs far past the end
  bad.push_back(withLength(static_cast<int32_t>(good.size())));  // runs past the end
  std::vector<uint8_t> garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 17);
  bad.push_back(garbage);
  // Zeros and 0xFF bytes were once taken as an empty state, and their bytes as the bypass flag.
  bad.push_back(std::vector<uint8_t>(64, 0));
  bad.push_back(std::vector<uint8_t>(64, 0xFF));
  bad.push_back(std::vector<uint8_t>(kMaxStateBytes + 1, 0));  // oversized stream

  for (const std::vector<uint8_t>& chunk : bad) {
    const tresult r = p->LoadState(chunk);
    std::vector<uint8_t> after;
    ASSERT_TRUE(p->SaveState(after));
    EXPECT_TRUE(after == before) << chunk.size() << " bytes: state changed";
    EXPECT_NE(r, kResultOk) << chunk.size() << " bytes accepted";
    ASSERT_EQ(p->LoadState(before), kResultOk);  // one failing case must not spoil the next
  }
  EXPECT_EQ(p->Component().setState(nullptr), kInvalidArgument);
  EXPECT_EQ(p->Component().getState(nullptr), kInvalidArgument);
}

TEST_F(Vst3ModuleTest, StateRestoresWhileTheAudioThreadProcesses) {
  ASSERT_NO_FATAL_FAILURE(UseTestBundle());
  auto source = Create(host_);
  ASSERT_TRUE(source);
  SetSong(*source, "live-load");
  std::vector<uint8_t> chunk;
  ASSERT_TRUE(source->SaveState(chunk));

  auto p = CreateStarted(host_, ProcessConfig{});
  ASSERT_TRUE(p);
  RunOptions run;
  run.blocks = int64_t{1} << 40;
  run.blockSize = 256;
  run.transport = {{0, TransportEvent::Kind::Play}};
  AudioThread audio(*p, run);
  while (audio.BlocksDone() < 4) std::this_thread::yield();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(p->LoadState(chunk), kResultOk);
    std::vector<uint8_t> back;
    ASSERT_TRUE(p->SaveState(back));
    EXPECT_EQ(back, chunk);
  }
  const int64_t seen = audio.BlocksDone();
  while (audio.BlocksDone() < seen + 4) std::this_thread::yield();
  const RunReport r = audio.Stop();
  EXPECT_TRUE(r.bitExact);
  EXPECT_EQ(r.failedCalls, 0);
  EXPECT_EQ(r.allocations, 0u);
}

}  // namespace
}  // namespace zavro::host
