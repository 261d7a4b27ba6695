// The real editor view of the real bundle in our headless host, under a private Xvfb: the page in
// the helper program, embedded in the host's window, read through the page probe and clicked
// through the X server.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/Json.h"
#include "common/testing/Xvfb.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/RealEditor.h"
#include "tools/headless-host/Scan.h"

namespace zavro::host {
namespace {

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

class EditorViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testing::EnsureDisplay(error)) << error;
    module_ = BundleModule::Open(ZAVRO_BUNDLE, error);
    ASSERT_TRUE(module_) << error;
    const ScanResult scan = ScanBundle(ZAVRO_BUNDLE, "Ardour");
    ASSERT_TRUE(scan.ok) << scan.error;
    instance_ = PluginInstance::Create(*module_, scan.classes.front().info.cid, host_, error);
    ASSERT_TRUE(instance_) << error;
  }
  void TearDown() override {
    editor_.Close();
    if (instance_) instance_->Teardown();
  }

  void OpenPage() {
    std::string error;
    ASSERT_TRUE(editor_.Open(instance_->Controller(), error)) << error;
    ASSERT_TRUE(editor_.WaitForPage()) << "the page did not load and paint";
  }

  HostContext host_{"Ardour"};
  std::unique_ptr<BundleModule> module_;
  std::unique_ptr<PluginInstance> instance_;
  RealEditor editor_;
};

TEST_F(EditorViewTest, OpensThePageInTheHostWindowAndEndsItsHelperOnClose) {
  OpenPage();
  const pid_t helper = editor_.HelperPid();
  ASSERT_TRUE(Alive(helper));
  EXPECT_TRUE(editor_.WaitForValue("document.getElementById('hostName').textContent", "Ardour"));
  std::string error;
  EXPECT_TRUE(editor_.Screenshot("/tmp/zavro-editor-test.png", error)) << error;
  editor_.Close();
  EXPECT_FALSE(Alive(helper));
}

}  // namespace
}  // namespace zavro::host
