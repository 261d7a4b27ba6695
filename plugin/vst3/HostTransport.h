#pragma once
// The host's ProcessContext mapped to the framework's per-block transport (framework::ITimeInfo).

#include "plugin/framework/TimeInfo.h"
#include "plugin/vst3/abi/Processor.h"

namespace zavro::vst3 {

// Which ProcessContext fields TransportFromContext reads; what the adapter asks hosts to fill.
inline constexpr uint32 kTransportContextNeeds = kNeedTempo | kNeedTimeSignature | kNeedProjectTimeMusic |
                                                 kNeedBarPositionMusic | kNeedCycleMusic | kNeedTransportState;

// Audio thread, real-time. Fields whose validity bit is clear keep the framework's "unknown"
// values; a null context gives all of them. The timeline position in samples is always valid.
framework::ITimeInfo TransportFromContext(const ProcessContext* context);

}  // namespace zavro::vst3
