#pragma once
// The macOS interfaces ZAVRO calls, one list per library, declared from Apple's public
// documentation (no SDK is used). A list, `common/macos/<Name>.def`, holds one line per symbol:
//   ZAVRO_MAC_LIBRARY(<Name>, "<install name>")        first: the library the symbols bind to
//   ZAVRO_MAC_FUNCTION(ReturnType, Name, (parameters))  a function there since macOS 11.0
//   ZAVRO_MAC_WEAK_FUNCTION(ReturnType, Name, (...))    newer than 11.0: weak, null where missing
//   ZAVRO_MAC_DATA(Type, Name)                          a constant `const Type Name`
//   ZAVRO_MAC_CLASS(Name)                               an Objective-C class (_OBJC_CLASS_$_Name)
// with the types the lines use in `<Name>Types.h`. From each list come:
//   - `zavro::macos::<Name>Api` (<Name>Api.h, every platform): a table with one member per line,
//     named as the symbol: function pointers, `const Type*` for data, `void*` for classes. Mac
//     code calls the system only through such a table, so Linux tests can hand it a simulated one.
//   - `System<Name>Api()` (Darwin only, <Name>System.cpp): the table of the real symbols, bound by
//     the dynamic loader; the declarations and their weak marks are generated from the list.
//   - the stub the Mac build links against (scripts/mac-stubs.py): it exports exactly the list's
//     symbols, so a symbol misspelt or missing from the list fails the link. A list for libSystem
//     ("/usr/lib/libSystem.B.dylib") gets no stub of ours: Zig's libSystem stub serves.
// A weak member is null on a system older than the symbol: callers check it before calling.
//
// <Name>Api.h:                                  <Name>System.cpp (Darwin only):
//   #include "common/macos/<Name>Types.h"         #include "common/macos/<Name>Api.h"
//   namespace zavro::macos {                      #define ZAVRO_MAC_LIST "common/macos/<Name>.def"
//   struct <Name>Api {                            #define ZAVRO_MAC_TABLE <Name>Api
//   #define ZAVRO_MAC_LIST "common/macos/<Name>.def"  #include "common/macos/MacApiBind.h"
//   #include "common/macos/MacApiTable.h"
//   };
//   ZAVRO_MAC_SYSTEM_TABLE(<Name>Api)
//   }
//
// Threads: a table is constant once made; the system's table is made before first use and may be
// read from any thread.

// Declares `const T& SystemT();` on Darwin, where <Name>System.cpp defines it.
#if defined(__APPLE__)
#define ZAVRO_MAC_SYSTEM_TABLE(T) const T& System##T();
#else
#define ZAVRO_MAC_SYSTEM_TABLE(T)
#endif
