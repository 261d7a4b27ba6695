// Foundation's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/FoundationApi.h"

#define ZAVRO_MAC_LIST "common/macos/Foundation.def"
#define ZAVRO_MAC_TABLE FoundationApi
#include "common/macos/MacApiBind.h"
