#pragma once
// Control lines of a capture session, written by the desktop app to standard input:
// "pause", "resume" and "stop", one per line.

#include <string_view>

namespace zavro::livetap {

enum class Control { pause, resume, stop, unknown };

// One line (its line feed already removed). Surrounding white space and line breaks are ignored;
// the word itself must match exactly, so "Pause" is `unknown`.
Control parseControl(std::string_view line);

}  // namespace zavro::livetap
