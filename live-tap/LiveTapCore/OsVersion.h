#pragma once
// The operating-system version the tool reports, and whether it can run process taps.

#include <string>

namespace zavro::livetap {

struct OsVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend bool operator==(const OsVersion&, const OsVersion&) = default;
};

// True from macOS 14.2 on: process taps first appeared there. The patch number plays no part.
bool tapsSupported(int major, int minor);

// "major.minor.patch" in decimal, the patch always present (14.2 is "14.2.0").
std::string versionText(const OsVersion& version);

}  // namespace zavro::livetap
