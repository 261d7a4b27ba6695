#include "plugin/vst3/BundlePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace zavro::vst3 {
namespace {

// Splits off the last path component: parent("a/b/c") == "a/b", name "c".
bool SplitLast(std::string_view path, std::string_view& parent, std::string_view& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  parent = path.substr(0, slash);
  name = path.substr(slash + 1);
  return !name.empty();
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string BundleFolderOf(std::string_view modulePath) {
  std::string_view archDir, file, contentsDir, arch, bundle, contents;
  if (!SplitLast(modulePath, archDir, file)) return {};
  if (!SplitLast(archDir, contentsDir, arch)) return {};
  const bool linuxLayout = EndsWith(file, ".so") && EndsWith(arch, "-linux");
  const bool macLayout = arch == "MacOS";
  if (!linuxLayout && !macLayout) return {};
  if (!SplitLast(contentsDir, bundle, contents) || contents != "Contents") return {};
  if (!EndsWith(bundle, ".vst3")) return {};
  return std::string(bundle);
}

std::string ThisModuleBundleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModuleBundleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  // A host that loaded us through a relative path gets an absolute bundle folder all the same.
  char absolute[PATH_MAX];
  if (info.dli_fname[0] != '/' && realpath(info.dli_fname, absolute) != nullptr) return BundleFolderOf(absolute);
  return BundleFolderOf(info.dli_fname);
}

}  // namespace zavro::vst3
