#pragma once
// AppKit's types as the C ABI passes them: objects are opaque pointers (ObjcTypes.h); its classes are
// reached through AppKit.def and messaged through the Objective-C runtime.

#include "common/macos/ObjcTypes.h"

namespace zavro::macos {

// NSRect: four CGFloats (doubles on every 64-bit Mac), 32 bytes. Passed by value as an argument it
// needs nothing special; as a return value it would need objc_msgSend_stret on x86_64, so no
// message we send returns one (the editor always knows its own frame).
struct NSRect {
  double x, y, width, height;
};
static_assert(sizeof(NSRect) == 32);

// NSAutoresizingMaskOptions.
inline constexpr unsigned long kNSViewWidthSizable = 2;
inline constexpr unsigned long kNSViewMinYMargin = 8;
inline constexpr unsigned long kNSViewHeightSizable = 16;
inline constexpr unsigned long kNSViewMaxYMargin = 32;
// NSTextAlignment: centre is 1 for arm64 code and 2 for x86_64 code on macOS.
#if defined(__aarch64__)
inline constexpr long kNSTextAlignmentCenter = 1;
#else
inline constexpr long kNSTextAlignmentCenter = 2;
#endif

}  // namespace zavro::macos
