#pragma once
// The table of what we call in libSystem (libSystem.def), on every platform, so that code written for the Mac
// can run against a stand-in table; on a Mac, SystemlibSystemApi() holds the system's own. (Provisional
// until the Mac build's list machinery lands; same names and layout.)

#include "common/macos/libSystemTypes.h"

namespace zavro::macos {

struct libSystemApi {
#include "common/macos/ApiMembersBegin.h"
#include "common/macos/libSystem.def"
#include "common/macos/ApiMembersEnd.h"
};

#if defined(__APPLE__)
const libSystemApi& SystemlibSystemApi();
#endif

}  // namespace zavro::macos
