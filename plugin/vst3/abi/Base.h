#pragma once
// The VST3 binary interface as a Linux x86_64 host sees it: basic types, result codes, 16-byte
// ids and the root interfaces. Written from the published layout facts, not from any SDK header.
//
// ABI rules every declaration in abi/ follows:
// - An interface is a class of pure virtual methods only: no data, no virtual destructor (one
//   would shift every later vtable slot). Methods are declared in slot order.
// - Newer versions of an interface inherit the older one singly; independent interfaces derive
//   from FUnknown directly.
// - Structures use the compiler's natural alignment; every size and offset is asserted.
// - Strings in String128 and the W structures are UTF-16 code units (char16_t, never wchar_t).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zavro::vst3 {

using int8 = char;
using uint8 = unsigned char;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using tresult = int32_t;
using TSize = int64_t;
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using String128 = char16[128];

static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(String128) == 256);

// Result codes on Linux: small integers, not the Windows COM values.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A class or interface id: 16 raw bytes. Written as four 32-bit numbers L1..L4; on Linux each
// number sits in memory most significant byte first, one after the other. In method signatures an
// id travels as a pointer to its 16 bytes.
struct Uid {
  char bytes[16];
};
static_assert(sizeof(Uid) == 16);

constexpr Uid MakeUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
  Uid u{};
  const uint32_t words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) u.bytes[w * 4 + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
  }
  return u;
}

// True when the 16 bytes at `raw` are `uid`. A null `raw` matches nothing.
inline bool SameUid(const char* raw, const Uid& uid) {
  return raw != nullptr && std::memcmp(raw, uid.bytes, 16) == 0;
}

// ---- FUnknown -------------------------------------------------------------------------------
// Slots 0-2 of every interface. A new object starts with one reference; queryInterface adds one
// on success and stores the pointer converted to the asked interface; release deletes at zero.
class FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  virtual tresult queryInterface(const char* iid, void** obj) = 0;  // slot 0
  virtual uint32 addRef() = 0;                                       // slot 1
  virtual uint32 release() = 0;                                      // slot 2
};

// IPluginBase: base of IComponent and IEditController.
class IPluginBase : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  virtual tresult initialize(FUnknown* context) = 0;  // slot 3
  virtual tresult terminate() = 0;                    // slot 4
};

// ---- Host interfaces the plug-in calls -----------------------------------------------------

// A byte stream the host hands in for state. read/write may move fewer bytes than asked and still
// return kResultOk; the count pointers may be null.
class IBStream : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  enum SeekMode : int32 { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;            // slot 3
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;        // slot 4
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;                         // slot 5
  virtual tresult tell(int64* pos) = 0;                                                   // slot 6
};

// Answered by the context the host passes to initialize.
class IHostApplication : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
  virtual tresult getName(char16* name) = 0;                                       // slot 3, String128 out
  virtual tresult createInstance(const char* cid, const char* iid, void** obj) = 0;  // slot 4
};

class IPlugInterfaceSupport : public FUnknown {
 public:
  static constexpr Uid kIid = MakeUid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
  virtual tresult isPlugInterfaceSupported(const char* iid) = 0;  // slot 3
};

// Interfaces of this set that the plug-in does not implement; listed so that it can tell a host
// "no" on purpose, and the tests can ask for them.
inline constexpr Uid kIConnectionPointIid = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIPlugViewIid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIEditController2Iid = MakeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid kIUnitInfoIid = MakeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIAudioPresentationLatencyIid = MakeUid(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);

// The memory order of an id on Linux: L1..L4, each most significant byte first.
static_assert(IPluginBase::kIid.bytes[0] == 0x22 && IPluginBase::kIid.bytes[3] == static_cast<char>(0xDB) &&
              IPluginBase::kIid.bytes[15] == 0x25);
static_assert(FUnknown::kIid.bytes[8] == static_cast<char>(0xC0) && FUnknown::kIid.bytes[15] == 0x46);

// Interfaces are bare vtable pointers.
static_assert(sizeof(FUnknown) == 8 && sizeof(IPluginBase) == 8 && sizeof(IBStream) == 8);

}  // namespace zavro::vst3
