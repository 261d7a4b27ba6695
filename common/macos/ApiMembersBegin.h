// (no include guard: included once per table) Turns a library's list into the members of its table.
// Provisional stand-in for the Mac build's list machinery, in the format the project's lists use.
#define ZAVRO_MAC_LIBRARY(Name, InstallName)
#define ZAVRO_MAC_FUNCTION(Return, Name, Params) Return(*Name) Params = nullptr;
#define ZAVRO_MAC_WEAK_FUNCTION(Return, Name, Params) Return(*Name) Params = nullptr;
#define ZAVRO_MAC_DATA(Type, Name) const Type* Name = nullptr;
#define ZAVRO_MAC_CLASS(Name) void* Name = nullptr;
