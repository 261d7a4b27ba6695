// What `make install` installs ignores the variables our tests use to see inside the plug-in:
// scripts/install.sh copies the build's bundle into a scratch home, and there ZAVRO_TEST_HOOKS=1
// gives no hooks interface and ZAVRO_EDITOR_PROBE makes the helper connect nowhere, while its
// editor opens its page for real. The test bundle, under the same variables, shows the test sees
// what it looks for.
//
// A program of its own: it sets its environment before any thread exists.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/testing/TempDir.h"
#include "common/testing/Xvfb.h"
#include "tools/headless-host/BundleModule.h"
#include "tools/headless-host/HostRunLoop.h"
#include "tools/headless-host/HostWindow.h"
#include "tools/headless-host/PluginInstance.h"
#include "tools/headless-host/Scan.h"

namespace zavro::host {
namespace {

// The page's panels (its --panel colour): the editor's own window, before a page is there, shows a
// plain background near the page's, never this.
constexpr uint32_t kPanelColour = 0x1b1d23;

// A Unix socket listening where ZAVRO_EDITOR_PROBE points.
class ProbeListener {
 public:
  explicit ProbeListener(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 8) == 0;
  }
  ~ProbeListener() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  bool Listening() const { return listening_; }
  // Connections made so far (each is accepted and closed).
  int Connections() {
    for (int fd; (fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(fd);
      ++connections_;
    }
    return connections_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
  int connections_ = 0;
};

// A bundle's plug-in with its real editor view attached to a host window, as a Linux host opens it.
struct OpenEditor {
  std::unique_ptr<BundleModule> module;
  HostContext host{"Ardour"};
  std::unique_ptr<PluginInstance> plugin;
  HostRunLoop loop;
  HostWindow window;
  IPlugView* view = nullptr;

  ~OpenEditor() {
    if (view) {
      view->removed();
      view->setFrame(nullptr);
      view->release();
    }
    window.Close();
    if (plugin) plugin->Teardown();
    plugin.reset();
    module.reset();
  }

  void Open(const std::string& bundle) {
    std::string error;
    const ScanResult scan = ScanBundle(bundle, "Ardour");
    ASSERT_TRUE(scan.ok) << scan.error;
    module = BundleModule::Open(bundle, error);
    ASSERT_TRUE(module) << error;
    plugin = PluginInstance::Create(*module, scan.classes.front().info.cid, host, error);
    ASSERT_TRUE(plugin) << error;
    view = plugin->Controller().createView("editor");
    ASSERT_NE(view, nullptr);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    ASSERT_TRUE(window.Open(size.Width(), size.Height(), error)) << error;
    ASSERT_EQ(view->setFrame(&loop), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.Id()), kPlatformTypeX11EmbedWindowID), kResultOk);
  }

  // Runs the host's loop until the page's panels show in the host's window.
  bool WaitForPaintedPage(double seconds) {
    int passes = 0;
    return loop.RunUntil(seconds, [&] { return ++passes % 10 == 0 && window.CountColour(kPanelColour) > 10000; });
  }
};

TEST(Installed, BundleIgnoresTestVariables) {
  const testing::TempDir home("zavro-home");
  const testing::TempDir probeDir("zavro-probe");
  ASSERT_FALSE(home.Path().empty());
  ASSERT_FALSE(probeDir.Path().empty());
  const std::string command = std::string("bash ") + ZAVRO_INSTALL_SCRIPT + " " + ZAVRO_BUILD_DIR + " " +
                              home.Path() + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string installed = home.Path() + "/.vst3/ZAVRO.vst3";
  ASSERT_TRUE(std::filesystem::exists(BundleModule::ModulePathOf(installed)));

  // Both variables as our tests set them, before any thread exists.
  ProbeListener probe(probeDir.File("probe.sock"));
  ASSERT_TRUE(probe.Listening());
  setenv("ZAVRO_TEST_HOOKS", "1", 1);
  setenv("ZAVRO_EDITOR_PROBE", probeDir.File("probe.sock").c_str(), 1);
  std::string error;
  ASSERT_TRUE(testing::EnsureDisplay(error)) << error;

  {
    OpenEditor editor;
    ASSERT_NO_FATAL_FAILURE(editor.Open(installed));
    void* hooks = &editor;
    EXPECT_EQ(editor.plugin->Component().queryInterface(IZavroTestHooks::kIid.bytes, &hooks), kNoInterface);
    EXPECT_EQ(hooks, nullptr);
    ASSERT_TRUE(editor.WaitForPaintedPage(60)) << "the installed editor never showed its page";
    // The helper connects to a probe as soon as its page is shown, well before the page paints.
    EXPECT_EQ(probe.Connections(), 0) << "the installed helper connected to the page probe";
  }

  // The test bundle under the same variables: hooks, and its helper at the probe.
  OpenEditor control;
  ASSERT_NO_FATAL_FAILURE(control.Open(ZAVRO_TEST_BUNDLE));
  EXPECT_NE(control.plugin->TestHooks(), nullptr);
  EXPECT_TRUE(control.loop.RunUntil(60, [&] { return probe.Connections() > 0; }))
      << "the test bundle's helper never reached the probe: the check above proves nothing";
}

}  // namespace
}  // namespace zavro::host
