#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

SystemFacts readSystemFacts(const Platform& platform) {
  SystemFacts facts;
  facts.osv = platform.osVersion();
  facts.supported = platform.canTapApps();
  facts.macos = versionText(facts.osv);
  return facts;
}

}  // namespace zavro::livetap
