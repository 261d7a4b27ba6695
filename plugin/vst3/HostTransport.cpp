#include "plugin/vst3/HostTransport.h"

namespace zavro::vst3 {

framework::ITimeInfo TransportFromContext(const ProcessContext* context) {
  framework::ITimeInfo t;
  if (context == nullptr) return t;
  const uint32 s = context->state;
  t.mSamplePos = static_cast<double>(context->projectTimeSamples);
  if (s & kTempoValid) t.mTempo = context->tempo;
  if (s & kProjectTimeMusicValid) t.mPPQPos = context->projectTimeMusic;
  if (s & kBarPositionValid) t.mLastBar = context->barPositionMusic;
  if (s & kCycleValid) {
    t.mCycleStart = context->cycleStartMusic;
    t.mCycleEnd = context->cycleEndMusic;
  }
  if (s & kTimeSigValid) {
    t.mNumerator = context->timeSigNumerator;
    t.mDenominator = context->timeSigDenominator;
  }
  t.mTransportIsRunning = (s & kPlaying) != 0;
  t.mTransportLoopEnabled = (s & kCycleActive) != 0;
  return t;
}

}  // namespace zavro::vst3
