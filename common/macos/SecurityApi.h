#pragma once
// The Security calls ZAVRO makes, as a table (see MacApi.h; the list: Security.def).

#include "common/macos/MacApi.h"
#include "common/macos/SecurityTypes.h"

namespace zavro::macos {

struct SecurityApi {
#define ZAVRO_MAC_LIST "common/macos/Security.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(SecurityApi)

}  // namespace zavro::macos
