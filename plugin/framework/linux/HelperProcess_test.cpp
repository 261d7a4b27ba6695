// What the helper process is started with: its environment and its arguments.

#include "plugin/framework/linux/HelperProcess.h"

#include <gtest/gtest.h>

namespace zavro::framework::linux_editor {
namespace {

TEST(HelperEnvironmentTest, TheHostsLibraryAndToolkitSettingsStayBehind) {
  const char* env[] = {"DISPLAY=:5",          "HOME=/home/u",       "LD_LIBRARY_PATH=/opt/daw/lib",
                       "LD_PRELOAD=/x.so",    "GTK_PATH=/opt/gtk2", "GDK_BACKEND=wayland",
                       "LC_ALL=de_DE.UTF-8",  "XAUTHORITY=/a",      "ZAVRO_EDITOR_PROBE=/tmp/p",
                       "GTK2_RC_FILES=/x",    "PYTHONPATH=/p",      "DISPLAYX=1",
                       "XZAVRO_X=1",          nullptr};
  const std::vector<std::string> got = HelperEnvironment(env);
  const std::vector<std::string> expected = {"DISPLAY=:5",
                                             "HOME=/home/u",
                                             "LC_ALL=de_DE.UTF-8",
                                             "XAUTHORITY=/a",
                                             "ZAVRO_EDITOR_PROBE=/tmp/p",
                                             "WEBKIT_DISABLE_COMPOSITING_MODE=1",
                                             "NO_AT_BRIDGE=1",
                                             "GDK_BACKEND=x11"};
  EXPECT_EQ(got, expected);
  const std::vector<std::string> args = HelperArguments("/b/zavro-editor-helper", 42, {1200, 900}, 1.5, false);
  EXPECT_EQ(args, (std::vector<std::string>{"/b/zavro-editor-helper", "--fd", "3", "--window", "42", "--width", "1200",
                                            "--height", "900", "--scale", "1.5", "--no-sandbox"}));
}

}  // namespace
}  // namespace zavro::framework::linux_editor
