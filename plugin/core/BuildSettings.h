#pragma once
// Build settings of the plug-in: identities shared with the desktop app and the vendor's addresses.

namespace zavro::settings {

inline constexpr const char* kBundleId = "com.zavro.plugin";
// Must match the desktop app's app group.
inline constexpr const char* kAppGroupId = "group.com.zavro.app";
inline constexpr const char* kVendorUrl = "https://zavro.app";
inline constexpr const char* kVendorEmail = "support@zavro.app";
// The version comes from the build (the project's one version number).
inline constexpr const char* kVersion = ZAVRO_VERSION;
inline constexpr int kVersionPacked =
    ZAVRO_VERSION_MAJOR * 65536 + ZAVRO_VERSION_MINOR * 256 + ZAVRO_VERSION_PATCH;

}  // namespace zavro::settings
