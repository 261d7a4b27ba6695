// AppKit's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/AppKitApi.h"

#define ZAVRO_MAC_LIST "common/macos/AppKit.def"
#define ZAVRO_MAC_TABLE AppKitApi
#include "common/macos/MacApiBind.h"
