#include "plugin/framework/linux/DesktopScale.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugin/framework/linux/X11ErrorTrap.h"

namespace zavro::framework::linux_editor {
namespace {

// Reads XSETTINGS' fields in the byte order the property names.
class Reader {
 public:
  Reader(std::string_view bytes, bool msbFirst) : bytes_(bytes), msb_(msbFirst) {}
  bool Skip(size_t n) {
    if (n > bytes_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  bool Card(size_t width, uint32_t& out) {
    if (width > bytes_.size() - pos_) return false;
    out = 0;
    for (size_t i = 0; i < width; ++i) {
      const uint32_t b = static_cast<unsigned char>(bytes_[pos_ + (msb_ ? i : width - 1 - i)]);
      out = (out << 8) | b;
    }
    pos_ += width;
    return true;
  }
  bool Text(size_t n, std::string_view& out) {
    if (n > bytes_.size() - pos_) return false;
    out = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  bool msb_;
  size_t pos_ = 0;
};

size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }

}  // namespace

double ScaleFromXSettings(std::string_view property) {
  if (property.empty() || static_cast<unsigned char>(property[0]) > 1) return 0;
  Reader r(property, property[0] == 1);
  uint32_t serial = 0, count = 0;
  if (!r.Skip(4) || !r.Card(4, serial) || !r.Card(4, count)) return 0;
  double dpiScale = 0, windowScale = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, nameLength = 0, changed = 0;
    std::string_view name;
    if (!r.Card(1, type) || !r.Skip(1) || !r.Card(2, nameLength) || !r.Text(nameLength, name) ||
        !r.Skip(Padded(nameLength) - nameLength) || !r.Card(4, changed)) {
      return 0;
    }
    if (type == 0) {
      uint32_t value = 0;
      if (!r.Card(4, value)) return 0;
      const auto v = static_cast<int32_t>(value);
      if (name == "Xft/DPI" && v > 0) dpiScale = v / 1024.0 / 96.0;
      if (name == "Gdk/WindowScalingFactor" && v > 0) windowScale = v;
    } else if (type == 1) {
      uint32_t length = 0;
      if (!r.Card(4, length) || !r.Skip(Padded(length))) return 0;
    } else if (type == 2) {
      if (!r.Skip(8)) return 0;
    } else {
      return 0;
    }
  }
  return dpiScale > 0 ? dpiScale : windowScale;
}

double ScaleFromResources(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  size_t at = 0;
  while ((at = resources.find(kKey, at)) != std::string_view::npos) {
    if (at == 0 || resources[at - 1] == '\n') {
      const std::string value(resources.substr(at + kKey.size(), resources.find('\n', at) - at - kKey.size()));
      char* end = nullptr;
      const double dpi = std::strtod(value.c_str(), &end);
      return end != value.c_str() && dpi > 0 ? dpi / 96.0 : 0;
    }
    at += kKey.size();
  }
  return 0;
}

namespace {

// The XSETTINGS property of `d`'s default screen, or "" when no manager runs.
std::string XSettingsProperty(Display* d) {
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(d));
  const Window owner = XGetSelectionOwner(d, XInternAtom(d, selection.c_str(), False));
  if (owner == None) return {};
  const Atom settings = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string bytes;
  // A manager that goes away between the two calls gives BadWindow, which the caller's handler takes.
  if (XGetWindowProperty(d, owner, settings, 0, 1 << 20, False, settings, &type, &format, &items, &after, &data) ==
          Success &&
      data != nullptr && format == 8) {
    bytes.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data) XFree(data);
  return bytes;
}

}  // namespace

double ReadDesktopScale() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  double scale = 0;
  {
    X11ErrorTrap trap(d);
    scale = ScaleFromXSettings(XSettingsProperty(d));
  }
  if (scale <= 0) {
    const char* resources = XResourceManagerString(d);
    scale = resources ? ScaleFromResources(resources) : 0;
  }
  XCloseDisplay(d);
  return scale > 0 ? scale : 1;
}

}  // namespace zavro::framework::linux_editor
