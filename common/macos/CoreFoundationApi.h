#pragma once
// The CoreFoundation calls ZAVRO makes, as a table (see MacApi.h; the list: CoreFoundation.def).

#include "common/macos/CoreFoundationTypes.h"
#include "common/macos/MacApi.h"

namespace zavro::macos {

struct CoreFoundationApi {
#define ZAVRO_MAC_LIST "common/macos/CoreFoundation.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(CoreFoundationApi)

}  // namespace zavro::macos
