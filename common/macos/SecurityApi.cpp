// The system's Security table (a build for macOS only): the symbols of Security.def, declared
// here from the list, bound by the linker to the framework.
#include "common/macos/SecurityApi.h"

// The list's types, for the declarations of the symbols (C names, outside any namespace).
using namespace zavro::macos;

extern "C" {
#define ZAVRO_MAC_LIBRARY(name, path)
#define ZAVRO_MAC_FUNCTION(ret, name, params) ret name params;
#define ZAVRO_MAC_WEAK_FUNCTION(ret, name, params) __attribute__((weak_import)) ret name params;
#define ZAVRO_MAC_DATA(type, name) extern const type name;
#define ZAVRO_MAC_CLASS(name)
#include "common/macos/Security.def"
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
}

namespace zavro::macos {

const SecurityApi& SystemSecurityApi() {
  static const SecurityApi api = [] {
    SecurityApi a;
#define ZAVRO_MAC_LIBRARY(name, path)
#define ZAVRO_MAC_FUNCTION(ret, name, params) a.name = &::name;
#define ZAVRO_MAC_WEAK_FUNCTION(ret, name, params) a.name = &::name;
#define ZAVRO_MAC_DATA(type, name) a.name = &::name;
#define ZAVRO_MAC_CLASS(name)
#include "common/macos/Security.def"
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
    return a;
  }();
  return api;
}

}  // namespace zavro::macos
