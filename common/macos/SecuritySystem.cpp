// The Security framework's real symbols, bound by the dynamic loader (Darwin only).
#include "common/macos/SecurityApi.h"

#define ZAVRO_MAC_LIST "common/macos/Security.def"
#define ZAVRO_MAC_TABLE SecurityApi
#include "common/macos/MacApiBind.h"
