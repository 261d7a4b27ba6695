// WebKit's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/WebKitApi.h"

#define ZAVRO_MAC_LIST "common/macos/WebKit.def"
#define ZAVRO_MAC_TABLE WebKitApi
#include "common/macos/MacApiBind.h"
