#pragma once
// The Security framework as the Mac code calls it: a table of what Security.def lists, one member
// per symbol, named as the symbol (a function pointer; for data, a pointer to it). The system's
// table exists only in a build for macOS; a test stands a table of its own in for it.
//
// Provisional form of the tables' machinery: the build's own generation from the lists replaces
// it, keeping these names.

#include "common/macos/SecurityTypes.h"

namespace zavro::macos {

struct SecurityApi {
#define ZAVRO_MAC_LIBRARY(name, path)
#define ZAVRO_MAC_FUNCTION(ret, name, params) ret(*name) params = nullptr;
#define ZAVRO_MAC_WEAK_FUNCTION(ret, name, params) ret(*name) params = nullptr;
#define ZAVRO_MAC_DATA(type, name) const type* name = nullptr;
#define ZAVRO_MAC_CLASS(name) const void* name = nullptr;
#include "common/macos/Security.def"
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
};

#if defined(__APPLE__)
// The framework's own symbols (weak ones null where the system is older). Any thread.
const SecurityApi& SystemSecurityApi();
#endif

}  // namespace zavro::macos
