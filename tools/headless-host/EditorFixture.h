#pragma once
// The fixture of the real editor's tests (test code only): the test bundle loaded as Ardour loads
// it, one plug-in instance, and its real editor view (RealEditor) in a host window on a private X
// server, its page read through the page probe, which only the test bundle's helper has (the
// bundle's plug-in side is what ships). No desktop app here: tools/e2e has the linked cases.
//
// The plug-in's values reach the page as scripts calling ZAVRO.receive; Receive sends one exactly as
// the plug-in does, for page behaviour that needs an app's answer without an app.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Json.h"
#include "common/testing/Xvfb.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/RealEditor.h"
#include "tools/headless-host/Scan.h"

namespace zavro::host {

class EditorFixture : public ::testing::Test {
 protected:
  // The X server the test uses: the process's own Xvfb unless a test needs another screen.
  virtual bool StartDisplay(std::string& error) { return testing::EnsureDisplay(error); }

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(StartDisplay(error)) << error;
    // The probe's variable is set before any plug-in thread runs.
    ASSERT_NE(PageProbe::Get(), nullptr);
    module_ = BundleModule::Open(ZAVRO_TEST_BUNDLE, error);
    ASSERT_TRUE(module_) << error;
    const ScanResult scan = ScanBundle(ZAVRO_TEST_BUNDLE, "Ardour");
    ASSERT_TRUE(scan.ok) << scan.error;
    instance_ = PluginInstance::Create(*module_, scan.classes.front().info.cid, host_, error);
    ASSERT_TRUE(instance_) << error;
  }
  void TearDown() override {
    editor_.Close();
    if (instance_) instance_->Teardown();
  }

  // Opens the editor (at the host's content scale, when given) and waits for its page.
  void OpenPage(float hostScale = 0) {
    std::string error;
    ASSERT_TRUE(editor_.Open(instance_->Controller(), error, 0, hostScale)) << error;
    ASSERT_TRUE(editor_.WaitForPage()) << "the page did not load and paint";
    ASSERT_TRUE(editor_.WaitForValue("document.getElementById('hostName').textContent", "ardour"));
  }
  static std::string TextOf(const char* id) { return std::string("document.getElementById('") + id + "').textContent"; }
  std::string Text(const char* id) { return editor_.Eval(TextOf(id)); }
  // Gives the page `value` as the plug-in gives it its values and the app's answers.
  void Receive(const Json& value) {
    editor_.Eval("window.ZAVRO && ZAVRO.receive(" + DumpJson(value, /*ascii=*/true) + "); 0");
  }
  // The commands ("cmd") the page sent the plug-in so far, decoded from the page's messages.
  std::vector<Json> Commands() {
    editor_.Loop().RunFor(0);
    std::vector<Json> commands;
    for (const std::string& text : editor_.Probe()->PageTexts()) {
      const Json envelope = ParseJson(text);
      const std::string data = StringField(envelope, "data");
      commands.push_back(ParseJson(editor_.Eval("atob(" + DumpJson(Json(data)) + ")", 5, "")));
    }
    return commands;
  }

  HostContext host_{"Ardour"};
  std::unique_ptr<BundleModule> module_;
  std::unique_ptr<PluginInstance> instance_;
  RealEditor editor_;
};

}  // namespace zavro::host
