#pragma once
// The host's transport for one audio callback, as the format adapter fills it in before calling
// ProcessBlock. Fields the host did not give keep the "unknown" values below.

namespace zavro::framework {

struct ITimeInfo {
  double mTempo = 0;               // quarter notes per minute; 0 = unknown
  double mSamplePos = -1;          // timeline position of the first frame in samples; < 0 = unknown
  double mPPQPos = 0;              // musical position of the first frame in quarter notes
  double mLastBar = -1;            // musical position of the current bar's start; < 0 = unknown
  double mCycleStart = 0;          // loop start, quarter notes
  double mCycleEnd = 0;            // loop end, quarter notes (end <= start = no loop range)
  int mNumerator = 0;              // time signature; 0 = unknown
  int mDenominator = 0;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};

}  // namespace zavro::framework
