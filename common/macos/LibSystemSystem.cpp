// libSystem's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/LibSystemApi.h"

#define ZAVRO_MAC_LIST "common/macos/LibSystem.def"
#define ZAVRO_MAC_TABLE LibSystemApi
#include "common/macos/MacApiBind.h"
