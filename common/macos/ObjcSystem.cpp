// The Objective-C runtime's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/ObjcApi.h"

#define ZAVRO_MAC_LIST "common/macos/Objc.def"
#define ZAVRO_MAC_TABLE ObjcApi
#include "common/macos/MacApiBind.h"
