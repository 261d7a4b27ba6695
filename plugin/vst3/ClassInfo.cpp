#include "plugin/vst3/ClassInfo.h"

#include <cstring>
#include <iterator>

#include "plugin/vst3/Strings.h"

namespace zavro::vst3 {

Uid ClassIdFor(const framework::Config& config) {
  return MakeUid(0xF2AEE70D, 0x00DE4F4E, config.mfrId, config.uniqueId);
}

std::string VersionText(int packed) {
  return std::to_string((packed >> 16) & 0xFFFF) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
         std::to_string(packed & 0xFF);
}

void FillFactoryInfo(const framework::Config& config, PFactoryInfo& info) {
  CopyToField(info.vendor, sizeof info.vendor, config.mfrName);
  CopyToField(info.url, sizeof info.url, config.vendorUrl);
  CopyToField(info.email, sizeof info.email, config.vendorEmail);
  info.flags = PFactoryInfo::kUnicode;
}

void FillClassInfo(const framework::Config& config, PClassInfo& info) {
  std::memcpy(info.cid, ClassIdFor(config).bytes, sizeof info.cid);
  info.cardinality = kManyInstances;
  CopyToField(info.category, sizeof info.category, kClassCategory);
  CopyToField(info.name, sizeof info.name, config.pluginName);
}

void FillClassInfo2(const framework::Config& config, PClassInfo2& info) {
  std::memcpy(info.cid, ClassIdFor(config).bytes, sizeof info.cid);
  info.cardinality = kManyInstances;
  CopyToField(info.category, sizeof info.category, kClassCategory);
  CopyToField(info.name, sizeof info.name, config.pluginName);
  info.classFlags = PClassInfo2::kSimpleModeSupported;
  CopyToField(info.subCategories, sizeof info.subCategories, kSubCategories);
  CopyToField(info.vendor, sizeof info.vendor, "");  // the factory's vendor applies
  CopyToField(info.version, sizeof info.version, VersionText(config.vendorVersion));
  CopyToField(info.sdkVersion, sizeof info.sdkVersion, kSdkVersion);
}

void FillClassInfoW(const framework::Config& config, PClassInfoW& info) {
  std::memcpy(info.cid, ClassIdFor(config).bytes, sizeof info.cid);
  info.cardinality = kManyInstances;
  CopyToField(info.category, sizeof info.category, kClassCategory);
  Utf8ToUtf16(info.name, std::size(info.name), config.pluginName);
  info.classFlags = PClassInfo2::kSimpleModeSupported;
  CopyToField(info.subCategories, sizeof info.subCategories, kSubCategories);
  Utf8ToUtf16(info.vendor, std::size(info.vendor), "");
  Utf8ToUtf16(info.version, std::size(info.version), VersionText(config.vendorVersion));
  Utf8ToUtf16(info.sdkVersion, std::size(info.sdkVersion), kSdkVersion);
}

}  // namespace zavro::vst3
