#include "plugin/framework/testing/TestPlugin.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zavro::framework {

Config PluginConfig() {
  Config c;
  c.channelIOStr = testing::TestPlugin::kChannelIO;
  c.pluginName = c.productName = c.mfrName = "Framework Test";
  c.plugDoesChunks = true;
  c.plugHasUI = true;
  c.bundleID = "test.framework";
  return c;
}

std::unique_ptr<Plugin> CreatePlugin(const InstanceInfo& info) {
  if (testing::TestPlugin::TakeFailNextCreate()) return nullptr;
  return std::make_unique<testing::TestPlugin>(info);
}

namespace testing {

bool TestPlugin::failNextCreate_ = false;

bool TestPlugin::TakeFailNextCreate() { return std::exchange(failNextCreate_, false); }

TestPlugin::TestPlugin(const InstanceInfo& info) : Plugin(PluginConfig(), info) {
  SetEditorInitFunc([this] {
    LoadFile("index.html", GetConfig().bundleID);
    EnableScroll(false);
  });
}

bool TestPlugin::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
  MessageSeen m{msgTag, ctrlTag, dataSize, data == nullptr, {}};
  if (data && dataSize > 0) m.data.assign(static_cast<const char*>(data), static_cast<size_t>(dataSize));
  messages.push_back(m);
  return true;
}

bool TestPlugin::SerializeState(IByteChunk& chunk) const {
  chunk.Put(static_cast<int32_t>(savedText.size()));
  chunk.PutBytes(savedText.data(), static_cast<int>(savedText.size()));
  return serializeOk;
}

int TestPlugin::UnserializeState(const IByteChunk& chunk, int startPos) {
  restoredFrom = startPos;
  int32_t len = 0;
  const int textPos = chunk.Get(len, startPos);
  if (textPos < 0 || len < 0) return startPos;
  const int64_t end = static_cast<int64_t>(textPos) + len;
  if (end <= chunk.Size()) {
    restoredText.assign(reinterpret_cast<const char*>(chunk.GetData()) + textPos, static_cast<size_t>(len));
  }
  return static_cast<int>(std::min<int64_t>(end, INT32_MAX));
}

void TestPlugin::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  SliceSeen s;
  s.frames = nFrames;
  s.time = GetTimeInfo();
  for (int c = 0; c < 2; ++c) {
    const double* in = inputs ? inputs[c] : nullptr;
    double* out = outputs ? outputs[c] : nullptr;
    s.hasInput[c] = in != nullptr;
    s.hasOutput[c] = out != nullptr;
    if (in) input[c].insert(input[c].end(), in, in + nFrames);
    for (int i = 0; out && i < nFrames && written_ + static_cast<size_t>(i) < output[c].size(); ++i) {
      out[i] = output[c][written_ + static_cast<size_t>(i)];
    }
  }
  written_ += static_cast<size_t>(nFrames);
  slices.push_back(s);
  if (duringProcess) duringProcess();
}

std::vector<uint8_t> ProductChunk(const std::string& text) {
  std::vector<uint8_t> bytes = WithInt32({}, static_cast<int32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::vector<uint8_t> WithInt32(std::vector<uint8_t> bytes, int32_t value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);  // little-endian on every target
  bytes.insert(bytes.end(), p, p + sizeof value);
  return bytes;
}

}  // namespace testing
}  // namespace zavro::framework
