// What an app is called: the graph's name without what audio libraries add, desktop entries read
// and picked for a window's class, in the user's language.

#include "live-tap/platform/linux/AppNames.h"

#include <gtest/gtest.h>

namespace zavro::livetap {
namespace {

using namespace linuxdesktop;

TEST(AppNames, TheGraphsNameLosesWhatLibrariesAdd) {
  struct Case {
    const char* given;
    const char* plain;
  } const cases[] = {
      {"PipeWire ALSA [aplay]", "aplay"},
      {"ALSA plug-in [mpv]", "mpv"},
      {"VLC media player (LibVLC 3.0.24)", "VLC media player"},
      {"PipeWire ALSA [speaker-test (v1.2)]", "speaker-test"},
      {"  Firefox  ", "Firefox"},
      {"Music", "Music"},
      {"(LibVLC 3.0.24)", "(LibVLC 3.0.24)"},        // nothing would be left
      {"PipeWire ALSA []", "PipeWire ALSA []"},      // nothing would be left
      {"Mixer(2)", "Mixer(2)"},                      // no space before the parenthesis
      {"Player (2) (LibVLC 3)", "Player (2)"},       // only the last one goes
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plainApplicationName(c.given), c.plain) << c.given;
}

TEST(AppNames, DesktopEntriesAreReadFromTheirOwnGroup) {
  const std::optional<DesktopEntry> entry = parseDesktopEntry("org.example.Tone", R"(# a comment
[Desktop Entry]
Type = Application
Name=Tone\sStudio
Name[de]=Tonstudio
Name[de_CH]=Tonstudio (Schweiz)
Name[sr@latin]=Studio tona
StartupWMClass=ToneStudio
Exec=tone %U

[Desktop Action new]
Name=New Window
StartupWMClass=Other
)");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->id, "org.example.Tone");
  EXPECT_EQ(entry->name, "Tone Studio");
  EXPECT_EQ(entry->startupWMClass, "ToneStudio");
  EXPECT_TRUE(entry->application);
  EXPECT_FALSE(entry->hidden);

  struct Case {
    const char* locale;
    const char* name;
  } const cases[] = {
      {"de_DE.UTF-8", "Tonstudio"},        {"de_CH.UTF-8", "Tonstudio (Schweiz)"},
      {"de", "Tonstudio"},                 {"de_CH@euro", "Tonstudio (Schweiz)"},
      {"sr_RS@latin", "Studio tona"},      {"sr_RS", "Tone Studio"},
      {"fr_FR.UTF-8", "Tone Studio"},      {"C.UTF-8", "Tone Studio"},
      {"POSIX", "Tone Studio"},            {"", "Tone Studio"},
  };
  for (const Case& c : cases) EXPECT_EQ(localizedName(*entry, c.locale), c.name) << c.locale;

  EXPECT_FALSE(parseDesktopEntry("x", "[Desktop Entry]\nType=Application\n"))
      << "an entry without a name";
  EXPECT_FALSE(parseDesktopEntry("x", "[Other]\nName=Shown\n")) << "no entry group";
  EXPECT_FALSE(parseDesktopEntry("x", "[Desktop Action a]\nName=A\n[Desktop Entry]\nName=B\n"))
      << "the entry group comes first or not at all";
  EXPECT_TRUE(parseDesktopEntry("x", "[Desktop Entry]\nName=Hidden\nHidden=true\n")->hidden);
}

TEST(AppNames, AWindowsClassPicksItsDesktopEntry) {
  const auto entry = [](std::string id, std::string wmClass, bool application = true,
                        bool hidden = false) {
    DesktopEntry e;
    e.id = std::move(id);
    e.name = e.id + " app";
    e.startupWMClass = std::move(wmClass);
    e.application = application;
    e.hidden = hidden;
    return e;
  };
  const std::vector<DesktopEntry> entries = {
      entry("firefox-esr", ""),
      entry("vlc", "vlc"),
      entry("hidden", "Hidden", true, true),
      entry("link", "Link", false),
      entry("tk-tool", ""),
      entry("org.example.Tool", "tk-tool"),
  };
  struct Case {
    const char* what;
    WindowClass window;
    const char* id;  // null: none
  } const cases[] = {
      {"the file name, ignoring case", {"Navigator", "Firefox-esr"}, "firefox-esr"},
      {"StartupWMClass equal to the instance name", {"vlc", "Vlc"}, "vlc"},
      {"StartupWMClass is exact", {"VLC", "Vlc"}, nullptr},
      {"hidden entries are deleted ones", {"hidden", "Hidden"}, nullptr},
      {"only applications", {"link", "Link"}, nullptr},
      {"StartupWMClass wins over a file name", {"tk-tool", "Tk"}, "org.example.Tool"},
      {"no class", {"", ""}, nullptr},
  };
  for (const Case& c : cases) {
    const DesktopEntry* found = entryForWindow(entries, c.window);
    EXPECT_EQ(found == nullptr ? std::string("none") : found->id, c.id ? c.id : "none") << c.what;
  }
}

TEST(AppNames, TheLocaleOfMessagesComesFromTheFirstVariableSet) {
  EXPECT_EQ(messagesLocale("fr_FR", "de_DE", "en_US"), "fr_FR");
  EXPECT_EQ(messagesLocale("", "de_DE", "en_US"), "de_DE");
  EXPECT_EQ(messagesLocale(nullptr, nullptr, "en_US"), "en_US");
  EXPECT_EQ(messagesLocale(nullptr, "", nullptr), "");
}

}  // namespace
}  // namespace zavro::livetap
