#pragma once
// The table of what we call in AppKit (AppKit.def), on every platform, so that code written for the Mac
// can run against a stand-in table; on a Mac, SystemAppKitApi() holds the system's own. (Provisional
// until the Mac build's list machinery lands; same names and layout.)

#include "common/macos/AppKitTypes.h"

namespace zavro::macos {

struct AppKitApi {
#include "common/macos/ApiMembersBegin.h"
#include "common/macos/AppKit.def"
#include "common/macos/ApiMembersEnd.h"
};

#if defined(__APPLE__)
const AppKitApi& SystemAppKitApi();
#endif

}  // namespace zavro::macos
