#pragma once
// libdispatch's types as the C ABI passes them (from Apple's documentation of Dispatch; no header of
// the system is included). dispatch_get_main_queue() is documented as a macro: the address of the
// data symbol _dispatch_main_q.

#include <cstdint>

namespace zavro::macos {

struct DispatchQueueObject;  // opaque: only its address is ever used
using DispatchQueue = DispatchQueueObject*;
using DispatchFunction = void (*)(void* context);
using DispatchTime = uint64_t;  // dispatch_time_t
inline constexpr DispatchTime kDispatchTimeNow = 0;  // DISPATCH_TIME_NOW
inline constexpr int64_t kNsecPerMsec = 1000000;     // NSEC_PER_MSEC

}  // namespace zavro::macos
