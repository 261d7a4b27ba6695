#pragma once
// The WebKit calls ZAVRO makes, as a table (see MacApi.h; the list: WebKit.def).

#include "common/macos/MacApi.h"
#include "common/macos/WebKitTypes.h"

namespace zavro::macos {

struct WebKitApi {
#define ZAVRO_MAC_LIST "common/macos/WebKit.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(WebKitApi)

}  // namespace zavro::macos
