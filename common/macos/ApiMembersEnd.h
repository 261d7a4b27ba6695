// (no include guard) Ends what ApiMembersBegin.h began.
#undef ZAVRO_MAC_LIBRARY
#undef ZAVRO_MAC_FUNCTION
#undef ZAVRO_MAC_WEAK_FUNCTION
#undef ZAVRO_MAC_DATA
#undef ZAVRO_MAC_CLASS
