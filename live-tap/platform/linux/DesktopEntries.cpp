#include "live-tap/platform/linux/DesktopEntries.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace zavro::livetap::linuxdesktop {
namespace {

// The XDG data folders, most important first.
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    folders.emplace_back(dataHome);
  } else if (home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/.local/share");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream dirs(dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs
                                                                     : "/usr/local/share:/usr/share");
  for (std::string folder; std::getline(dirs, folder, ':');) {
    if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
  }
  return folders;
}

}  // namespace

std::vector<DesktopEntry> readDesktopEntries() {
  std::vector<DesktopEntry> entries;
  std::set<std::string> seen;
  for (const std::string& folder : dataFolders()) {
    const std::string applications = folder + "/applications";
    DIR* dir = ::opendir(applications.c_str());
    if (dir == nullptr) continue;
    std::vector<std::string> names;
    while (const dirent* file = ::readdir(dir)) {
      const std::string name = file->d_name;
      if (name.size() > 8 && name.ends_with(".desktop")) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!seen.insert(name).second) continue;
      std::ifstream in(applications + "/" + name);
      if (!in) continue;
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto entry = parseDesktopEntry(name.substr(0, name.size() - 8), text)) {
        entries.push_back(std::move(*entry));
      }
    }
  }
  return entries;
}

std::string WindowNames::nameFor(const WindowClass& window) {
  if (!read_) {
    entries_ = readDesktopEntries();
    read_ = true;
  }
  if (const DesktopEntry* entry = entryForWindow(entries_, window)) {
    return localizedName(*entry, messagesLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                                std::getenv("LANG")));
  }
  return window.className.empty() ? window.instance : window.className;
}

}  // namespace zavro::livetap::linuxdesktop
