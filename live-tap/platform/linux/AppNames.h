#pragma once
// What an app is called for people on a Linux desktop, as a dock or a mixer names it. Pure logic;
// the facts (the window's class, the desktop entries' texts, the locale) are handed in.
//
//   1. An app with a window: the Name of the desktop entry that belongs to the window's WM_CLASS,
//      in the user's language (DesktopEntry below); with no such entry, the window's class.
//   2. Else the application name the audio graph gives, without what audio libraries add to it:
//      PipeWire's and PulseAudio's ALSA plug-ins wrap the program's name ("PipeWire ALSA
//      [aplay]", "ALSA plug-in [aplay]"), and libraries append their own name and version in
//      parentheses ("VLC media player (LibVLC 3.0.24)").
//   3. Else the program's name (AppRule.h's `programName`).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavro::livetap::linuxdesktop {

// A window's WM_CLASS: the instance name and the class name (either may be empty).
struct WindowClass {
  std::string instance;
  std::string className;
};

// The parts of a desktop entry file (the freedesktop.org format: its "[Desktop Entry]" group)
// that name an app.
struct DesktopEntry {
  std::string id;  // the file's name without ".desktop"
  std::string name;                                          // Name
  std::vector<std::pair<std::string, std::string>> names;    // Name[locale], in file order
  std::string startupWMClass;                                // StartupWMClass
  bool application = false;                                  // Type=Application
  bool hidden = false;                                       // Hidden=true (deleted)
};

// Parses the "[Desktop Entry]" group of `text`; absent when there is none, or no Name in it.
std::optional<DesktopEntry> parseDesktopEntry(std::string id, std::string_view text);

// The Name for `locale` (a POSIX locale name, lang_COUNTRY.ENCODING@MODIFIER, as in LANG): the
// most specific of Name[lang_COUNTRY@MODIFIER], Name[lang_COUNTRY], Name[lang@MODIFIER],
// Name[lang] the entry has, else Name. The encoding plays no part.
std::string localizedName(const DesktopEntry& entry, std::string_view locale);

// Whether the entry is the one of a window of class `window`: its StartupWMClass equals the
// class or the instance name; an entry without StartupWMClass matches by its file name, which
// equals either of them ignoring ASCII case (a program's "firefox-esr.desktop" for its windows of
// class "Firefox-esr"). Only applications that are not hidden match.
bool entryMatches(const DesktopEntry& entry, const WindowClass& window);

// The first entry of `entries` (in the order of the XDG data folders) that matches, by
// StartupWMClass over file names: an entry that names the class it is for beats one that merely
// shares its name.
const DesktopEntry* entryForWindow(const std::vector<DesktopEntry>& entries,
                                   const WindowClass& window);

// The application name without an ALSA plug-in's wrapping or a trailing parenthesis; what would
// be left empty stays as it was.
std::string plainApplicationName(std::string_view name);

// The locale of messages from the environment's values: LC_ALL, else LC_MESSAGES, else LANG (the
// first that is set and not empty); empty when none is.
std::string messagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace zavro::livetap::linuxdesktop
