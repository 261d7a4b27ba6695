// zavro-headless-host: a small VST3 host of our own for the demo and for manual checks.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/headless-host/Demo.h"
#include "tools/headless-host/EditorTour.h"
#include "tools/headless-host/HostWindow.h"
#include "tools/headless-host/validate/Validate.h"

int main(int argc, char** argv) {
  // --screenshots DIR [--bundle PATH]: the editor's main states as PNG files (EditorTour.h), by
  // default through the test bundle, whose helper lets the tour read and click the page.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // validate [--pass-through] [--deadline-scale F] BUNDLE: the conformance check (validate/Validate.h).
  if (!args.empty() && args[0] == "validate") {
    zavro::host::ValidateOptions options;
    std::string error;
    if (!zavro::host::ParseValidateOptions({args.begin() + 1, args.end()}, options, error)) {
      std::cerr << "zavro-headless-host: " << error << "\n\n" << zavro::host::ValidateUsage();
      return 2;
    }
    return zavro::host::RunValidate(options, std::cout);
  }
  if (args.size() >= 2 && args[0] == "--screenshots") {
    const std::string bundle = args.size() >= 4 && args[2] == "--bundle" ? args[3] : ZAVRO_DEFAULT_TEST_BUNDLE;
    std::cout << "ZAVRO editor screenshots (" << bundle << ")\n";
    return zavro::host::RunEditorTour(bundle, args[1], std::cout);
  }
  // --screenshot-window ID|0 FILE: a PNG of one window of DISPLAY (0: the whole screen).
  if (args.size() == 3 && args[0] == "--screenshot-window") {
    std::string error;
    if (zavro::host::ScreenshotWindow(std::strtoull(args[1].c_str(), nullptr, 0), args[2], error)) return 0;
    std::cerr << "zavro-headless-host: " << error << "\n";
    return 1;
  }
  zavro::host::DemoOptions options;
  options.bundle = ZAVRO_DEFAULT_BUNDLE;
  bool help = false;
  std::string error;
  if (!zavro::host::ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, error)) {
    std::cerr << "zavro-headless-host: " << error << "\n\n" << zavro::host::DemoUsage(ZAVRO_DEFAULT_BUNDLE);
    return 2;
  }
  if (help) {
    std::cout << zavro::host::DemoUsage(ZAVRO_DEFAULT_BUNDLE);
    return 0;
  }
  return zavro::host::RunDemo(options, std::cout);
}
