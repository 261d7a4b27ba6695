// The system's tables on a Mac: every name of the lists declared once (weak where the list says),
// bound by the linker to the library the list names. No header of the system is included, so these
// declarations are the only ones. (Provisional until the Mac build's list machinery lands.)

#include "common/macos/AppKitApi.h"
#include "common/macos/FoundationApi.h"
#include "common/macos/WebKitApi.h"
#include "common/macos/libSystemApi.h"
#include "common/macos/objcApi.h"

namespace zavro::macos {

#define ZAVRO_MAC_LIBRARY(Name, InstallName)
#define ZAVRO_MAC_FUNCTION(Return, Name, Params) extern "C" Return Name Params;
#define ZAVRO_MAC_WEAK_FUNCTION(Return, Name, Params) extern "C" Return Name Params __attribute__((weak_import));
#define ZAVRO_MAC_DATA(Type, Name) extern "C" const Type Name;
#define ZAVRO_MAC_CLASS(Name) extern "C" char OBJC_CLASS_$_##Name;
#include "common/macos/AppKit.def"
#include "common/macos/Foundation.def"
#include "common/macos/WebKit.def"
#include "common/macos/libSystem.def"
#include "common/macos/objc.def"
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS

#define ZAVRO_MAC_FUNCTION(Return, Name, Params) api.Name = &Name;
#define ZAVRO_MAC_WEAK_FUNCTION(Return, Name, Params) api.Name = &Name;
#define ZAVRO_MAC_DATA(Type, Name) api.Name = &Name;
#define ZAVRO_MAC_CLASS(Name) api.Name = &OBJC_CLASS_$_##Name;

// One function per list; the entries come from the list itself.
const objcApi& SystemobjcApi() {
  static const objcApi table = [] {
    objcApi api;
#include "common/macos/objc.def"
    return api;
  }();
  return table;
}

const libSystemApi& SystemlibSystemApi() {
  static const libSystemApi table = [] {
    libSystemApi api;
#include "common/macos/libSystem.def"
    return api;
  }();
  return table;
}

const AppKitApi& SystemAppKitApi() {
  static const AppKitApi table = [] {
    AppKitApi api;
#include "common/macos/AppKit.def"
    return api;
  }();
  return table;
}

const FoundationApi& SystemFoundationApi() {
  static const FoundationApi table = [] {
    FoundationApi api;
#include "common/macos/Foundation.def"
    return api;
  }();
  return table;
}

const WebKitApi& SystemWebKitApi() {
  static const WebKitApi table = [] {
    WebKitApi api;
#include "common/macos/WebKit.def"
    return api;
  }();
  return table;
}

}  // namespace zavro::macos
