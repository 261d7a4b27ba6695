// The system's table of a list, for Darwin only: the list's symbols declared as the library
// exports them (newer ones weak, so the dynamic loader leaves them null on an older system), and
// System<Table>() holding their addresses. Included at file scope of <Name>System.cpp with
// ZAVRO_MAC_LIST naming the list and ZAVRO_MAC_TABLE its table (see MacApi.h).
#if !defined(__APPLE__)
#error "the system's tables exist on Darwin only"
#endif

#define ZAVRO_MAC_CAT2(a, b) a##b
#define ZAVRO_MAC_CAT(a, b) ZAVRO_MAC_CAT2(a, b)

// The declarations live in a namespace of their own, so that they never meet a system header's;
// C linkage makes them the library's symbols all the same.
namespace zavro::macos::ZAVRO_MAC_CAT(ZAVRO_MAC_TABLE, Symbols) {
extern "C" {
#define ZAVRO_MAC_LIBRARY(name, installName)
#define ZAVRO_MAC_FUNCTION(ret, name, params) ret name params;
#define ZAVRO_MAC_WEAK_FUNCTION(ret, name, params) __attribute__((weak_import)) ret name params;
#define ZAVRO_MAC_DATA(type, name) extern const type name;
// A class is its class object's symbol, which the Objective-C runtime names _OBJC_CLASS_$_Name.
#define ZAVRO_MAC_CLASS(name) extern char ZAVRO_MAC_CAT(objcClass, name) __asm__("_OBJC_CLASS_$_" #name);
#include ZAVRO_MAC_LIST
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
}
}  // namespace zavro::macos::<Table>Symbols

namespace zavro::macos {

const ZAVRO_MAC_TABLE& ZAVRO_MAC_CAT(System, ZAVRO_MAC_TABLE)() {
  namespace symbols = ZAVRO_MAC_CAT(ZAVRO_MAC_TABLE, Symbols);
  // Addresses only: the table is constant-initialised, before any code of ours runs.
  static const ZAVRO_MAC_TABLE table{
#define ZAVRO_MAC_LIBRARY(name, installName)
#define ZAVRO_MAC_FUNCTION(ret, name, params) &symbols::name,
#define ZAVRO_MAC_WEAK_FUNCTION(ret, name, params) &symbols::name,
#define ZAVRO_MAC_DATA(type, name) &symbols::name,
#define ZAVRO_MAC_CLASS(name) static_cast<void*>(&symbols::ZAVRO_MAC_CAT(objcClass, name)),
#include ZAVRO_MAC_LIST
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
  };
  return table;
}

}  // namespace zavro::macos

#undef ZAVRO_MAC_LIST
#undef ZAVRO_MAC_TABLE
