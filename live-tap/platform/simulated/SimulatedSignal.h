#pragma once
// The audio a simulated process plays, so that a test can compute every sample the tool must
// write: the left channel is a tone of the process's own frequency, the right one encodes the
// frame's position, so that a lost chunk shows as a jump in position rather than as corruption.
//
// A tap's signal at tap frame k (the frames this tap has delivered since it was created, across
// aggregate rebuilds) is the float sum, in the tap description's process order, of
// `simulatedSample` over the covered processes that are alive and playing; zeros when none plays.
// The tap's rate is the default output device's rate when the tap was created. Real-time safe.

#include <cstdint>

namespace zavro::livetap {

//   channel 0: float(0.25 × sin(2π × tone × k / rate))
//   channel 1: float(0.25 × (k mod 32768) / 32768)
//   channels from 2 on: 0
float simulatedSample(double tone, double rate, std::int64_t k, int channel);

// Each buffer of an aggregate device's own input streams is filled with this value: it must never
// reach the tool's output.
inline constexpr float kDeviceInputSample = 0.75f;

}  // namespace zavro::livetap
