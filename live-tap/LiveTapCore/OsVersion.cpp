#include "live-tap/LiveTapCore/OsVersion.h"

namespace zavro::livetap {

bool tapsSupported(int major, int minor) { return major > 14 || (major == 14 && minor > 1); }

std::string versionText(const OsVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch);
}

}  // namespace zavro::livetap
