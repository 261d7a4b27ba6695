#include "live-tap/platform/simulated/SimulatedMac.h"

#include <gtest/gtest.h>


namespace zavro::livetap {
namespace {

using Access = SystemDescription::Access;

TEST(SimulatedMac, AnswersInputMonitoringLikeTheSystem) {
  struct Case {
    Access access;
    bool allowOnPrompt;
    bool preflight;         // check only
    bool request;           // check with the prompt
    bool preflightAfter;    // the decision is remembered
  } const cases[] = {
      {Access::granted, false, true, true, true},
      {Access::denied, true, false, false, false},  // a decided "no" shows no prompt again
      {Access::undetermined, true, false, true, true},
      {Access::undetermined, false, false, false, false},
  };
  for (const Case& c : cases) {
    SystemDescription d;
    d.macos = {14, 2, 0};
    d.inputMonitoring = c.access;
    d.allowOnPrompt = c.allowOnPrompt;
    SimulatedMac mac(d);
    EXPECT_EQ(mac.osVersion(), (OsVersion{14, 2, 0}));
    EXPECT_EQ(mac.eventTaps().preflightListenEventAccess(), c.preflight);
    EXPECT_EQ(mac.eventTaps().requestListenEventAccess(), c.request);
    EXPECT_EQ(mac.eventTaps().preflightListenEventAccess(), c.preflightAfter);
  }
}

}  // namespace
}  // namespace zavro::livetap
