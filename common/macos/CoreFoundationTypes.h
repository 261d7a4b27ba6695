#pragma once
// The CoreFoundation types ZAVRO's lists use, as Apple's CoreFoundation reference gives them:
// opaque references (pointers to types nobody outside CoreFoundation sees inside) and the plain
// scalar types of its calls.

#include <cstdint>

namespace zavro::macos {

using Boolean = unsigned char;  // 0 or 1
using UInt8 = uint8_t;
using CFIndex = long;  // signed, the width of a pointer

using CFTypeRef = const void*;
using CFBundleRef = struct OpaqueCFBundle*;
using CFURLRef = const struct OpaqueCFURL*;
using CFStringRef = const struct OpaqueCFString*;
using CFAllocatorRef = const struct OpaqueCFAllocator*;

}  // namespace zavro::macos
