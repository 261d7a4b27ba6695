#pragma once
// The Foundation calls ZAVRO makes, as a table (see MacApi.h; the list: Foundation.def).

#include "common/macos/MacApi.h"
#include "common/macos/FoundationTypes.h"

namespace zavro::macos {

struct FoundationApi {
#define ZAVRO_MAC_LIST "common/macos/Foundation.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(FoundationApi)

}  // namespace zavro::macos
