#pragma once
// Foundation's types as the C ABI passes them: objects are opaque pointers (ObjcTypes.h); its classes are
// reached through Foundation.def and messaged through the Objective-C runtime.

#include "common/macos/ObjcTypes.h"

namespace zavro::macos {

inline constexpr unsigned long kNSUTF8StringEncoding = 4;

}  // namespace zavro::macos
