// CoreFoundation's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/CoreFoundationApi.h"

#define ZAVRO_MAC_LIST "common/macos/CoreFoundation.def"
#define ZAVRO_MAC_TABLE CoreFoundationApi
#include "common/macos/MacApiBind.h"
