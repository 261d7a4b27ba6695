#include "live-tap/zavro_live_tap/SystemFacts.h"

namespace zavro::livetap {

SystemFacts readSystemFacts(const Platform& platform) {
  SystemFacts facts;
  facts.osv = platform.osVersion();
  facts.supported = tapsSupported(facts.osv.major, facts.osv.minor);
  facts.macos = versionText(facts.osv);
  return facts;
}

}  // namespace zavro::livetap
