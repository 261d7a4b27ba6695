#include "plugin/core/ZAVRO.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "plugin/core/BuildSettings.h"
#include "common/RandomHex.h"

namespace zavro {

framework::Config MakeConfig() {
  framework::Config c;
  c.nParams = 0;
  c.nPresets = 1;
  c.channelIOStr = "1-1 2-2";
  c.pluginName = c.productName = c.mfrName = "ZAVRO";
  c.vendorVersion = settings::kVersionPacked;
  c.uniqueId = framework::FourCC("ZaLk");
  c.mfrId = framework::FourCC("Zavr");
  c.latency = 0;
  c.plugDoesChunks = true;
  c.plugType = framework::PlugType::Effect;
  c.plugHasUI = true;
  c.plugWidth = 640;
  c.plugHeight = 420;
  c.minWidth = 480;
  c.maxWidth = 1600;
  c.minHeight = 320;
  c.maxHeight = 1200;
  c.plugHostResize = true;
  c.bundleID = settings::kBundleId;
  c.appGroupID = settings::kAppGroupId;
  c.vendorUrl = settings::kVendorUrl;
  c.vendorEmail = settings::kVendorEmail;
  return c;
}

ZAVRO::ZAVRO(const framework::InstanceInfo& info)
    : framework::Plugin(MakeConfig(), info),
      ring(std::make_unique<BlockRing>(kLiveRingSlots)),
      stream(std::make_unique<BlockStream>(ring.get())),
      instanceId(RandomHex32().substr(0, 24)) {
  SetMaxJSStringLength(65536);
  SetEditorInitFunc([this] {
    LoadFile("index.html", GetConfig().bundleID);
    EnableScroll(false);
  });
}

ZAVRO::~ZAVRO() {
  // The audio thread must stop handing blocks to the client before anything is torn down; the ring
  // then outlives the link thread, which holds a non-owning pointer to it.
  liveClient.exchange(nullptr, std::memory_order_acq_rel);
  // Hosts destroy the plug-in right after stopping the transport: the print ends first, while the
  // link still runs to take its closing event, and the link gets until the grace period is over to
  // write it. The app would otherwise keep waiting for a print that never ends.
  const auto graceEnd = std::chrono::steady_clock::now() + kTeardownGrace;
  recorder.Close();
  if (link) {
    (void)link->Flush(graceEnd);
    link->Stop();
  }
}

Playhead ZAVRO::ReadHost() const {
  const framework::ITimeInfo& t = GetTimeInfo();
  Playhead p;
  p.ppq = t.mPPQPos;
  p.sampleRate = GetSampleRate();
  p.playing = t.mTransportIsRunning;
  p.looping = t.mTransportLoopEnabled;
  p.offline = GetRenderingOffline();
  if (t.mTempo > 0) p.bpm = t.mTempo;
  if (t.mSamplePos >= 0) p.samplePos = t.mSamplePos;
  if (t.mLastBar >= 0 && p.ppq + 0.000001 >= t.mLastBar) p.barStartPpq = t.mLastBar;
  if (t.mCycleEnd > t.mCycleStart && t.mCycleStart >= 0) {
    p.loopStartPpq = t.mCycleStart;
    p.loopEndPpq = t.mCycleEnd;
  }
  if (t.mNumerator > 0 && t.mDenominator > 0) {
    p.tsNum = t.mNumerator;
    p.tsDen = t.mDenominator;
  }
  return p;
}

// Real-time: no lock, no allocation, no system call.
void ZAVRO::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  const int nIn = NChannelsConnected(framework::ERoute::kInput);
  const int nOut = NChannelsConnected(framework::ERoute::kOutput);
  const int n = std::max(nFrames, 0);

  for (int i = 0; i < nOut; ++i) {
    double* out = outputs ? outputs[i] : nullptr;
    if (!out) continue;
    const double* in = (i < nIn && inputs) ? inputs[i] : nullptr;
    if (in == out) continue;
    if (in) {
      std::memcpy(out, in, sizeof(double) * static_cast<size_t>(n));
    } else {
      std::fill(out, out + n, 0.0);
    }
  }

  const Playhead p = ReadHost();
  playhead.Store(p);

  const BridgeClient* c = liveClient.load(std::memory_order_acquire);
  const bool gateOpen = liveWanted.load(std::memory_order_acquire) && c &&
                        c->streaming.load(std::memory_order_acquire);
  if (gateOpen) {
    // The epoch is read after `streaming`, so a newly opened stream is seen with its own epoch.
    const uint32_t epoch = c->streamEpoch.load(std::memory_order_acquire);
    if (!streamActive || epoch != streamEpoch) {
      stream->Reset();
      streamActive = true;
      streamEpoch = epoch;
    }
    stream->Push(inputs, nIn, n, p);
    streamFrame.store(stream->Position(), std::memory_order_release);
  } else {
    streamActive = false;
  }

  recorder.Process(inputs, nIn, n, p);
}

}  // namespace zavro
