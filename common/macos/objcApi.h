#pragma once
// The table of what we call in objc (objc.def), on every platform, so that code written for the Mac
// can run against a stand-in table; on a Mac, SystemobjcApi() holds the system's own. (Provisional
// until the Mac build's list machinery lands; same names and layout.)

#include "common/macos/objcTypes.h"

namespace zavro::macos {

struct objcApi {
#include "common/macos/ApiMembersBegin.h"
#include "common/macos/objc.def"
#include "common/macos/ApiMembersEnd.h"
};

#if defined(__APPLE__)
const objcApi& SystemobjcApi();
#endif

}  // namespace zavro::macos
