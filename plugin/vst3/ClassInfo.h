#pragma once
// The factory's and the one class's registration, derived from the product's configuration.
//
// Class id: F2 AE E7 0D 00 DE 4F 4E, then the manufacturer code and the plug-in code, each as four
// bytes most significant first (for "Zavr"/"ZaLk": 5A 61 76 72 5A 61 4C 6B).

#include <string>

#include "plugin/framework/Config.h"
#include "plugin/vst3/abi/Factory.h"

namespace zavro::vst3 {

inline constexpr char kClassCategory[] = "Audio Module Class";
inline constexpr char kSubCategories[] = "Fx|Tools";
inline constexpr char kSdkVersion[] = "VST 3.8.1";

Uid ClassIdFor(const framework::Config& config);

// "major.minor.patch" of a version packed as major * 65536 + minor * 256 + patch.
std::string VersionText(int packed);

void FillFactoryInfo(const framework::Config& config, PFactoryInfo& info);
void FillClassInfo(const framework::Config& config, PClassInfo& info);
void FillClassInfo2(const framework::Config& config, PClassInfo2& info);
void FillClassInfoW(const framework::Config& config, PClassInfoW& info);

}  // namespace zavro::vst3
