#pragma once
// The libSystem calls ZAVRO makes (libdispatch's), as a table (see MacApi.h; the list: LibSystem.def).

#include "common/macos/MacApi.h"
#include "common/macos/LibSystemTypes.h"

namespace zavro::macos {

struct LibSystemApi {
#define ZAVRO_MAC_LIST "common/macos/LibSystem.def"
#include "common/macos/MacApiTable.h"
};

ZAVRO_MAC_SYSTEM_TABLE(LibSystemApi)

}  // namespace zavro::macos
