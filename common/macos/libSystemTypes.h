#pragma once
// libdispatch's types as the C ABI passes them (from Apple's documentation of Dispatch; no header of
// the system is included). dispatch_get_main_queue() is documented as a macro: the address of the
// data symbol _dispatch_main_q.

namespace zavro::macos {

struct DispatchQueueObject;  // opaque: only its address is ever used
using DispatchQueue = DispatchQueueObject*;
using DispatchFunction = void (*)(void* context);

}  // namespace zavro::macos
