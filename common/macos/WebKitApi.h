#pragma once
// The table of what we call in WebKit (WebKit.def), on every platform, so that code written for the Mac
// can run against a stand-in table; on a Mac, SystemWebKitApi() holds the system's own. (Provisional
// until the Mac build's list machinery lands; same names and layout.)

#include "common/macos/WebKitTypes.h"

namespace zavro::macos {

struct WebKitApi {
#include "common/macos/ApiMembersBegin.h"
#include "common/macos/WebKit.def"
#include "common/macos/ApiMembersEnd.h"
};

#if defined(__APPLE__)
const WebKitApi& SystemWebKitApi();
#endif

}  // namespace zavro::macos
