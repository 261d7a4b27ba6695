#pragma once
// Build settings of the plug-in: identities shared with the desktop app and the vendor's addresses.

namespace zavro::settings {

inline constexpr const char* kBundleId = "com.zavro.plugin";
// Must match the desktop app's app group.
inline constexpr const char* kAppGroupId = "group.com.zavro.app";
inline constexpr const char* kVendorUrl = "https://zavro.app";
inline constexpr const char* kVendorEmail = "support@zavro.app";
inline constexpr const char* kVersion = "0.1.0";

}  // namespace zavro::settings
