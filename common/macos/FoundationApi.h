#pragma once
// The table of what we call in Foundation (Foundation.def), on every platform, so that code written for the Mac
// can run against a stand-in table; on a Mac, SystemFoundationApi() holds the system's own. (Provisional
// until the Mac build's list machinery lands; same names and layout.)

#include "common/macos/FoundationTypes.h"

namespace zavro::macos {

struct FoundationApi {
#include "common/macos/ApiMembersBegin.h"
#include "common/macos/Foundation.def"
#include "common/macos/ApiMembersEnd.h"
};

#if defined(__APPLE__)
const FoundationApi& SystemFoundationApi();
#endif

}  // namespace zavro::macos
