#pragma once
// Where the module was loaded from. A VST3 bundle is the folder
//   NAME.vst3/Contents/<arch>-linux/NAME.so   on Linux
//   NAME.vst3/Contents/MacOS/NAME             on macOS (one universal file for every architecture)
// and the framework wants the NAME.vst3 folder (its Contents/Resources hold the editor's page, on
// both systems).

#include <string>
#include <string_view>

namespace zavro::vst3 {

// The bundle folder of a module path laid out as either of the above, or empty when the path does not have
// that shape (for example a plug-in linked straight into a test program).
std::string BundleFolderOf(std::string_view modulePath);

// The bundle folder of the shared object this code is part of (via dladdr); empty when unknown.
std::string ThisModuleBundleFolder();

}  // namespace zavro::vst3
