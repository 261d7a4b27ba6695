#pragma once
// The Objective-C runtime's calls ZAVRO makes, as a table (see MacApi.h; the list: Objc.def).

#include "common/macos/MacApi.h"
#include "common/macos/ObjcTypes.h"

namespace zavro::macos {

struct ObjcApi {
#define ZAVRO_MAC_LIST "common/macos/Objc.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(ObjcApi)

}  // namespace zavro::macos
