#pragma once
// The processor-side component: buses, activation and the component's saved state.

#include "plugin/vst3/abi/Base.h"

namespace zavro::vst3 {

enum MediaType : int32 { kAudio = 0, kEvent = 1 };
enum BusDirection : int32 { kInput = 0, kOutput = 1 };
enum BusType : int32 { kMain = 0, kAux = 1 };
inline constexpr uint32 kDefaultActive = 1;  // BusInfo::flags

// Speaker arrangements: bit sets of speakers. Mono is the M speaker, not L.
inline constexpr SpeakerArrangement kArrEmpty = 0;
inline constexpr SpeakerArrangement kArrMono = 0x80000;
inline constexpr SpeakerArrangement kArrStereo = 0x3;

struct BusInfo {
  int32 mediaType;
  int32 direction;
  int32 channelCount;  // channels of the current arrangement
  String128 name;
  int32 busType;
  uint32 flags;
};
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
  int32 mediaType;
  int32 busIndex;
  int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, channel) == 8);

class IComponent : public IPluginBase {
 public:
  static constexpr Uid kIid = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
  virtual tresult getControllerClassId(char* classId) = 0;                                  // slot 5
  virtual tresult setIoMode(int32 mode) = 0;                                                // slot 6
  virtual int32 getBusCount(int32 type, int32 dir) = 0;                                     // slot 7
  virtual tresult getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) = 0;         // slot 8
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;            // slot 9
  virtual tresult activateBus(int32 type, int32 dir, int32 index, TBool state) = 0;         // slot 10
  virtual tresult setActive(TBool state) = 0;                                               // slot 11
  virtual tresult setState(IBStream* state) = 0;                                      // slot 12
  virtual tresult getState(IBStream* state) = 0;                                      // slot 13
};

static_assert(sizeof(IComponent) == 8);

}  // namespace zavro::vst3
