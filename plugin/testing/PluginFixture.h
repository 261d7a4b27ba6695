#pragma once
// An in-process plug-in instance driven like a host drives it, with the test's thread acting as the
// main thread (the idle timer is not started; tests call IdleTick).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/core/ZAVRO.h"
#include "plugin/framework/Instance.h"
#include "plugin/framework/testing/InstanceTestAccess.h"
#include "plugin/testing/RecordingWebView.h"

namespace zavro::testing {

class PluginFixture : public ::testing::Test {
 protected:
  PluginFixture() : instance(framework::InstanceInfo{"/nonexistent/ZAVRO.vst3"}) {
    instance.SetAPI("VST3");
    instance.SetHost("Ardour", "7.3");
    instance.SetChannelsConnected(2, 2);
    instance.SetupProcessing(48000, 512, false);
  }

  ZAVRO& plugin() { return *static_cast<ZAVRO*>(InstanceTestAccess::Product(instance)); }

  void OpenEditor() {
    instance.OpenEditor(&view);
    instance.PageLoaded();
  }

  // The last "state" value the page received, or null.
  Json LastState() const {
    std::vector<Json> states = view.Received("state");
    return states.empty() ? Json() : states.back();
  }
  size_t StateCount() const { return view.Received("state").size(); }

  // Sends the page's command through the framework, as the page would.
  void Command(const Json& command, int msgTag = 1);

  // One stereo block through the framework's 32-bit path.
  void Process(int frames, const framework::ITimeInfo& time = {});

  framework::Instance instance;
  RecordingWebView view;
};

}  // namespace zavro::testing
