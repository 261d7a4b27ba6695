#pragma once
// The AppKit calls ZAVRO makes, as a table (see MacApi.h; the list: AppKit.def).

#include "common/macos/MacApi.h"
#include "common/macos/AppKitTypes.h"

namespace zavro::macos {

struct AppKitApi {
#define ZAVRO_MAC_LIST "common/macos/AppKit.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(AppKitApi)

}  // namespace zavro::macos
