#pragma once
// The desktop's content scale on X11, for a host that gives none (IPlugViewContentScaleSupport):
// what HiDPI desktops publish for their toolkits. The XSETTINGS manager's "Xft/DPI" (1024ths of
// a dot per inch; 96 dpi is 1, 192 dpi is 2, 144 dpi is 1.5) or, without it, its whole-number
// "Gdk/WindowScalingFactor"; without a settings manager, the "Xft.dpi" of the X resources. 1 when the
// desktop says nothing.
//
// XSETTINGS (the property _XSETTINGS_SETTINGS on the owner of the selection _XSETTINGS_S<screen>):
//   byte order (1 byte: 0 least significant first, 1 most), 3 unused, serial (4), count (4), then
//   per setting: type (1: 0 integer, 1 string, 2 colour), 1 unused, name length (2), the name
//   padded to 4, last-change serial (4), and the value: integer (4); string: length (4) and bytes
//   padded to 4; colour: four 16-bit channels (8).
//
// The parsers are pure (any thread); ReadDesktopScale opens a connection of its own to DISPLAY.

#include <string_view>

namespace zavro::framework::linux_editor {

// The scale an XSETTINGS property value gives; 0 when it gives none (or is malformed).
double ScaleFromXSettings(std::string_view property);
// The scale an X resources string ("Xft.dpi:\t144\n...") gives; 0 when it gives none.
double ScaleFromResources(std::string_view resources);
// The desktop's scale, read from the X server now; 1 when it says nothing or there is no display.
double ReadDesktopScale();

}  // namespace zavro::framework::linux_editor
