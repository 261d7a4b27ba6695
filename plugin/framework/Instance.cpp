#include "plugin/framework/Instance.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

#include "common/Json.h"
#include "plugin/audio/SampleLoops.h"
#include "plugin/audio/TransportAdvance.h"
#include "plugin/framework/Base64.h"

namespace zavro::framework {

Instance::Instance(const InstanceInfo& info) : info_(info), config_(PluginConfig()), plugin_(MakePlug(info)) {
  if (plugin_) config_ = plugin_->GetConfig();
}

Instance::~Instance() {
  StopIdle();
  std::lock_guard<std::mutex> lock(mainMutex_);
  plugin_.reset();
}

void Instance::SetHost(std::string_view productName, std::string_view version) {
  if (!plugin_) return;
  std::lock_guard<std::mutex> lock(mainMutex_);
  plugin_->host_ = RecognizeHost(productName);
  plugin_->hostVersion_ = std::string(version);
}

void Instance::SetAPI(std::string_view api) {
  if (!plugin_) return;
  std::lock_guard<std::mutex> lock(mainMutex_);
  plugin_->api_ = std::string(api);
}

void Instance::StartIdle() {
  if (!plugin_) return;
  std::lock_guard<std::mutex> lock(idleMutex_);
  if (idleThread_.joinable()) return;
  idleStop_ = false;
  idleThread_ = std::thread([this] { IdleLoop(); });
}

void Instance::HostActivated() { idleWanted_.store(true, std::memory_order_release); }

void Instance::StopIdle() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(idleMutex_);
    idleStop_ = true;
    t = std::move(idleThread_);
  }
  idleWake_.notify_all();
  if (t.joinable()) t.join();
}

void Instance::IdleLoop() {
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(idleMutex_);
  while (!idleStop_) {
    next += std::chrono::milliseconds(kIdleIntervalMs);
    if (idleWake_.wait_until(lock, next, [this] { return idleStop_; })) break;
    lock.unlock();
    // The timer runs from StartIdle but ticks only once the host has activated the plug-in or
    // opened its editor. An activation may come from the host's audio thread, so it only sets a flag
    // that the running timer reads, and never creates the thread itself.
    if (idleWanted_.load(std::memory_order_acquire)) {
      IdleTick();
      timerTicks_.fetch_add(1, std::memory_order_relaxed);
    }
    lock.lock();
    // After a long stall, tick at the normal pace again instead of catching up in a burst.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
  }
}

void Instance::IdleTick() {
  if (!plugin_) return;
  std::lock_guard<std::mutex> lock(mainMutex_);
  plugin_->OnIdle();
}

bool Instance::AcceptsChannelIO(int nIn, int nOut) const {
  std::istringstream pairs(config_.channelIOStr);
  std::string pair;
  while (pairs >> pair) {
    int i = -1, o = -1;
    if (std::sscanf(pair.c_str(), "%d-%d", &i, &o) == 2 && i == nIn && o == nOut) return true;
  }
  return false;
}

void Instance::SetChannelsConnected(int nIn, int nOut) {
  if (!plugin_) return;
  plugin_->inputsConnected_.store(std::clamp(nIn, 0, kMaxChannels), std::memory_order_relaxed);
  plugin_->outputsConnected_.store(std::clamp(nOut, 0, kMaxChannels), std::memory_order_relaxed);
}

bool Instance::SetupProcessing(double sampleRate, int maxBlockSize, bool offline) {
  if (!plugin_) return false;
  auto fresh = std::make_unique<Buffers>();
  fresh->maxBlock = std::max(maxBlockSize, 1);
  fresh->scratch.assign(static_cast<size_t>(kMaxChannels * fresh->maxBlock), 0.0);
  fresh->inPtrs.assign(static_cast<size_t>(kMaxChannels), nullptr);
  fresh->outPtrs.assign(static_cast<size_t>(kMaxChannels), nullptr);
  // Wait for a Process call that runs to end; the wait is one block at most, since Process never
  // waits itself. The block that finds the flag taken meanwhile passes through untouched.
  const auto giveUp = std::chrono::steady_clock::now() + kSetupWait;
  while (audioBusy_.exchange(true, std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (!buffers_ || buffers_->maxBlock != fresh->maxBlock) buffers_.swap(fresh);
  plugin_->sampleRate_.store(sampleRate, std::memory_order_relaxed);
  plugin_->blockSize_.store(buffers_->maxBlock, std::memory_order_relaxed);
  plugin_->offline_.store(offline, std::memory_order_relaxed);
  audioBusy_.store(false, std::memory_order_release);
  // `fresh` now holds the buffers of the old set-up (or unused new ones) and goes here, off the
  // audio thread.
  return true;
}

void Instance::SetOffline(bool offline) {
  if (plugin_) plugin_->offline_.store(offline, std::memory_order_relaxed);
}

namespace {

// The transport `frames` frames into the block, for the slice that starts there. A stopped
// transport does not move within a block.
ITimeInfo AdvanceTime(const ITimeInfo& t, int frames, double sampleRate) {
  ITimeInfo s = t;
  if (!t.mTransportIsRunning) return s;
  const TransportPosition next = AdvanceTransport({t.mPPQPos, t.mSamplePos}, frames, t.mTempo, sampleRate);
  s.mPPQPos = next.ppq;
  s.mSamplePos = next.samplePos;
  return s;
}

// The block as it came: each output channel gets its input channel, or silence without one.
template <typename Sample>
void PassThroughUntouched(const Sample* const* in, int nIn, Sample* const* out, int nOut, int frames) {
  for (int c = 0; c < nOut; ++c) {
    Sample* dst = out ? out[c] : nullptr;
    if (!dst) continue;
    const Sample* src = (c < nIn && in) ? in[c] : nullptr;
    if (src == dst) continue;
    if (src) {
      std::memmove(dst, src, sizeof(Sample) * static_cast<size_t>(frames));
    } else {
      std::fill(dst, dst + frames, Sample(0));
    }
  }
}

// An integer JSON value as int64, saturated: the parser keeps integers above INT64_MAX unsigned,
// and reading those as int64 would wrap them into small negative tags.
int64_t Int64Of(const Json& integer) {
  if (integer.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(integer.get<uint64_t>(), INT64_MAX));
  return integer.get<int64_t>();
}

}  // namespace

template <typename Sample>
void Instance::ProcessSlices(Buffers& b, const Sample* const* in, int nIn, Sample* const* out, int nOut, int frames,
                             const ITimeInfo& time) {
  Plugin& p = *plugin_;
  nIn = std::clamp(nIn, 0, kMaxChannels);
  nOut = std::clamp(nOut, 0, kMaxChannels);
  const int slice = b.maxBlock;
  int off = 0;
  do {
    const int k = std::min(frames - off, slice);
    p.timeInfo_ = AdvanceTime(time, off, p.GetSampleRate());
    // The plug-in processes in place: each channel's input and output are the same scratch buffer,
    // so a pass-through costs no copy. A channel without host input gets no input pointer and
    // the plug-in fills its output itself.
    for (int c = 0; c < kMaxChannels; ++c) {
      double* buf = b.scratch.data() + static_cast<size_t>(c) * slice;
      const Sample* src = (c < nIn && in) ? in[c] : nullptr;
      if (src) ConvertSamples(src + off, buf, k);
      b.inPtrs[static_cast<size_t>(c)] = src ? buf : nullptr;
      b.outPtrs[static_cast<size_t>(c)] = (c < nOut && out && out[c]) ? buf : nullptr;
    }
    p.ProcessBlock(b.inPtrs.data(), b.outPtrs.data(), k);
    for (int c = 0; c < nOut; ++c) {
      if (Sample* dst = out ? out[c] : nullptr) ConvertSamples(b.scratch.data() + static_cast<size_t>(c) * slice, dst + off, k);
    }
    off += k;
  } while (off < frames);
}

template <typename Sample>
void Instance::ProcessBlock(const Sample* const* in, int nIn, Sample* const* out, int nOut, int frames,
                            const ITimeInfo& time) {
  if (!plugin_ || frames < 0) return;
  if (audioBusy_.exchange(true, std::memory_order_acquire)) {
    // A new set-up is being swapped in right now.
    PassThroughUntouched(in, std::clamp(nIn, 0, kMaxChannels), out, std::clamp(nOut, 0, kMaxChannels), frames);
    return;
  }
  if (buffers_) {
    const DenormalsKept exact;  // the host may flush them to zero on this thread
    ProcessSlices(*buffers_, in, nIn, out, nOut, frames, time);
  }
  audioBusy_.store(false, std::memory_order_release);
}

void Instance::Process(const float* const* in, int nIn, float* const* out, int nOut, int frames,
                       const ITimeInfo& time) {
  ProcessBlock(in, nIn, out, nOut, frames, time);
}

void Instance::Process(const double* const* in, int nIn, double* const* out, int nOut, int frames,
                       const ITimeInfo& time) {
  // Doubles are what the plug-in works in, but the host's buffers are read-only inputs and may be
  // the same memory as the outputs; going through the scratch buffers keeps both cases simple.
  ProcessBlock(in, nIn, out, nOut, frames, time);
}

std::vector<uint8_t> Instance::SaveState() {
  if (!plugin_) return {};
  std::lock_guard<std::mutex> lock(mainMutex_);
  IByteChunk chunk;
  if (!plugin_->SerializeState(chunk)) chunk.Clear();
  chunk.Put(bypass_);
  return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

bool Instance::LoadState(const uint8_t* data, size_t size) {
  if (!plugin_ || (!data && size > 0) || size > static_cast<size_t>(INT32_MAX)) return false;
  std::lock_guard<std::mutex> lock(mainMutex_);
  IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const int end = plugin_->UnserializeState(chunk, 0);
  int32_t bypass = 0;
  // A product that consumed nothing found no state of its own: the bytes there are not a bypass flag.
  if (end <= 0 || chunk.Get(bypass, end) < 0) return false;
  bypass_ = bypass != 0 ? 1 : 0;
  return true;
}

void Instance::OpenEditor(IWebView* view) {
  if (!plugin_ || !view) return;
  idleWanted_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mainMutex_);
  plugin_->webView_ = view;
  plugin_->pageLoading_ = false;
  if (plugin_->editorInit_) plugin_->editorInit_();
}

void Instance::PageLoaded() {
  if (!plugin_) return;
  std::lock_guard<std::mutex> lock(mainMutex_);
  if (!plugin_->webView_) return;
  plugin_->pageLoading_ = false;
  plugin_->OnUIOpen();
}

// Only {"msg":"SAMFUI"} reaches the plug-in, with an integer "msgTag" within 32 bits and base64
// "data" (decoded, possibly empty: then OnMessage gets no pointer). "ctrlTag" is saturated to 32
// bits, or -1 when absent or not an integer. Anything else is dropped without a word.
void Instance::PostPageMessage(std::string_view jsonText) {
  if (!plugin_) return;
  const Json msg = ParseJson(jsonText);
  if (StringField(msg, "msg") != "SAMFUI") return;
  const Json tag = AnyField(msg, "msgTag");
  const Json ctrl = AnyField(msg, "ctrlTag");
  if (!tag.is_number_integer() || !HasString(msg, "data")) return;
  const std::optional<std::string> bytes = DecodeBase64(StringField(msg, "data"));
  if (!bytes) return;
  if (bytes->size() > static_cast<size_t>(INT32_MAX)) return;
  const int64_t msgTag = Int64Of(tag);
  const int64_t ctrlTag = ctrl.is_number_integer() ? Int64Of(ctrl) : -1;
  if (msgTag < INT32_MIN || msgTag > INT32_MAX) return;
  std::lock_guard<std::mutex> lock(mainMutex_);
  if (bytes->size() > static_cast<size_t>(std::max(0, plugin_->GetMaxJSStringLength()))) return;
  plugin_->OnMessage(static_cast<int>(msgTag), static_cast<int>(std::clamp<int64_t>(ctrlTag, INT32_MIN, INT32_MAX)),
                     static_cast<int>(bytes->size()), bytes->empty() ? nullptr : bytes->data());
}

void Instance::CloseEditor() {
  if (!plugin_) return;
  std::lock_guard<std::mutex> lock(mainMutex_);
  // Like the platform's web-view editor: the view goes away without OnUIClose.
  plugin_->webView_ = nullptr;
  plugin_->pageLoading_ = false;
}

}  // namespace zavro::framework
