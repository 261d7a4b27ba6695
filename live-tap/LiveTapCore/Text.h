#pragma once
// Trimming of UTF-8 text the way the desktop app's lines and bundle identifiers are compared.
//
// Both functions look at whole code points at the two ends and stop at the first one that is not
// in their set (or at a byte that does not start a well-formed UTF-8 sequence).

#include <string_view>

namespace zavro::livetap {

// Removes leading and trailing space separators (Unicode category Zs) and the tab.
// Line breaks stay.
std::string_view trimSpaces(std::string_view text);

// Removes leading and trailing white space and line breaks: the set above plus line feed,
// vertical tab, form feed, carriage return, U+0085, and the line and paragraph separators.
std::string_view trimSpacesAndLineBreaks(std::string_view text);

}  // namespace zavro::livetap
