#pragma once
// The desktop entries of this machine's applications (AppNames.h): the "*.desktop" files in the
// "applications" folder of each XDG data folder, in the order that decides between them:
// $XDG_DATA_HOME (else ~/.local/share) first, then each folder of $XDG_DATA_DIRS (else
// /usr/local/share:/usr/share). A file that cannot be read or has no Name is left out; so is a
// file whose name an earlier folder already gave (the user's own copy hides the system's).
//
// Threads: any.

#include <string>
#include <vector>

#include "live-tap/platform/linux/AppNames.h"

namespace zavro::livetap::linuxdesktop {

std::vector<DesktopEntry> readDesktopEntries();

// The name for people of the app whose window has `window`'s class (AppNames.h): the localized
// Name of its desktop entry for the locale of messages (LC_ALL, LC_MESSAGES, LANG), else the class
// name, else the instance name. `entries` is read once, when first needed.
class WindowNames {
 public:
  std::string nameFor(const WindowClass& window);

 private:
  bool read_ = false;
  std::vector<DesktopEntry> entries_;
};

}  // namespace zavro::livetap::linuxdesktop
