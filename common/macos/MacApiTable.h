// The members of a list's table, included inside the table's struct with ZAVRO_MAC_LIST naming
// the list (see MacApi.h). Included once per table, hence no include guard.
#define ZAVRO_MAC_LIBRARY(name, installName) static constexpr const char* kInstallName = installName;
#define ZAVRO_MAC_FUNCTION(ret, name, params) ret(*name) params = nullptr;
#define ZAVRO_MAC_WEAK_FUNCTION(ret, name, params) ret(*name) params = nullptr;  // null: not on this system
#define ZAVRO_MAC_DATA(type, name) const type* name = nullptr;
#define ZAVRO_MAC_CLASS(name) void* name = nullptr;
#include ZAVRO_MAC_LIST
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
#undef ZAVRO_MAC_LIST
