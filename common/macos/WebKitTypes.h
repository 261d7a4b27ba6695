#pragma once
// WebKit's types as the C ABI passes them: objects are opaque pointers (ObjcTypes.h); its classes are
// reached through WebKit.def and messaged through the Objective-C runtime.

#include "common/macos/ObjcTypes.h"

namespace zavro::macos {

// WKNavigationActionPolicy and WKUserScriptInjectionTime (NSInteger enums).
inline constexpr long kWKNavigationActionPolicyCancel = 0;
inline constexpr long kWKNavigationActionPolicyAllow = 1;
inline constexpr long kWKUserScriptInjectionTimeAtDocumentStart = 0;

}  // namespace zavro::macos
