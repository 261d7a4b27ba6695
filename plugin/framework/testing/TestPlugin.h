#pragma once
// The framework's own test subject: a plug-in that records what the framework hands it, with its
// audio, state and creation steered by the test. Test-only: TestPlugin.cpp defines the product
// hooks (PluginConfig, CreatePlugin) for the framework's test binary, which links no product.
//
// Threads: the test's thread plays every part (main and audio), so nothing here is synchronised
// but the idle count, which the framework's idle timer thread may bump.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/framework/Instance.h"
#include "plugin/framework/testing/InstanceTestAccess.h"
#include "plugin/framework/Plugin.h"

namespace zavro::framework::testing {

// One ProcessBlock call as the plug-in saw it.
struct SliceSeen {
  int frames = 0;
  ITimeInfo time;
  bool hasInput[2] = {false, false};
  bool hasOutput[2] = {false, false};
};

// One OnMessage call.
struct MessageSeen {
  int msgTag = 0;
  int ctrlTag = 0;
  int dataSize = 0;
  bool dataIsNull = true;
  std::string data;
};

class TestPlugin final : public Plugin {
 public:
  static constexpr const char* kChannelIO = "1-1 2-2";

  explicit TestPlugin(const InstanceInfo& info);

  // Makes the next CreatePlugin fail (return null), once.
  static void FailNextCreate() { failNextCreate_ = true; }
  static bool TakeFailNextCreate();

  // ---- What the framework handed over ----------------------------------------------------------
  std::vector<SliceSeen> slices;
  std::vector<double> input[2];  // every input sample, in order, across slices
  std::vector<MessageSeen> messages;
  int uiOpens = 0, uiCloses = 0;
  std::atomic<int> idleTicks{0};
  std::string restoredText;      // the text UnserializeState read
  int restoredFrom = -1;         // the start position it was given

  // ---- What the plug-in does ---------------------------------------------------------------------
  // Written to each output channel in order across slices, one value per frame; past its end (and
  // when empty) the plug-in leaves its output buffers alone.
  std::vector<double> output[2];
  // Runs at the end of every ProcessBlock (a test's code on the audio path).
  std::function<void()> duringProcess;
  // Saved state: a 32-bit length and the text; `serializeOk` is what SerializeState returns.
  std::string savedText = "abc";
  bool serializeOk = true;

  void OnUIOpen() override { ++uiOpens; }
  void OnUIClose() override { ++uiCloses; }
  bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  bool SerializeState(IByteChunk& chunk) const override;
  // Reads the length at startPos and returns the position after the text it announces (even past
  // the end of the chunk); returns startPos when not even the length is there.
  int UnserializeState(const IByteChunk& chunk, int startPos) override;
  void OnIdle() override { idleTicks.fetch_add(1, std::memory_order_relaxed); }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;

 private:
  static bool failNextCreate_;
  size_t written_ = 0;  // frames of `output` already written
};

// The plug-in inside `instance`.
inline TestPlugin& PluginOf(Instance& instance) { return *static_cast<TestPlugin*>(::zavro::testing::InstanceTestAccess::Product(instance)); }

// A saved product chunk as TestPlugin writes it: the 32-bit length, then the text.
std::vector<uint8_t> ProductChunk(const std::string& text);
// `bytes` with a 32-bit little-endian value appended.
std::vector<uint8_t> WithInt32(std::vector<uint8_t> bytes, int32_t value);

// A web view that records what the plug-in asked of it.
class TestWebView final : public IWebView {
 public:
  void EvaluateJavaScript(const std::string& script) override { scripts.push_back(script); }
  void LoadFile(const std::string& path) override { loaded.push_back(path); }
  void EnableScroll(bool enable) override { scroll = enable; }

  std::vector<std::string> scripts;
  std::vector<std::string> loaded;
  bool scroll = true;
};

}  // namespace zavro::framework::testing
