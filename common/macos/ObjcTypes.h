#pragma once
// The Objective-C runtime's types as the C ABI passes them (declared from Apple's documentation of
// the runtime; no header of the system is included). Every object, class, selector, protocol and
// instance variable is an opaque pointer; BOOL is a byte-sized bool on arm64 and a signed char on
// x86_64, which matters for the type encodings of the methods we add.

#include <cstddef>
#include <cstdint>

namespace zavro::macos {

using ObjcId = void*;
using ObjcClass = void*;
using ObjcSel = void*;
using ObjcProtocol = void*;
using ObjcIvar = void*;
using ObjcImp = void (*)();
#if defined(__aarch64__)
using ObjcBool = bool;
inline constexpr char kObjcBoolEncoding[] = "B";
#else
using ObjcBool = signed char;
inline constexpr char kObjcBoolEncoding[] = "c";
#endif

// objc_msgSendSuper's first argument.
struct ObjcSuper {
  ObjcId receiver;
  ObjcClass superClass;
};

}  // namespace zavro::macos
