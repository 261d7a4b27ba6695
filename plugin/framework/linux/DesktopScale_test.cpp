// The desktop's content scale: XSETTINGS as desktops publish it (both byte orders, every cut), the
// X resources' Xft.dpi, and a real settings manager (xsettingsd) on a private Xvfb.

#include "plugin/framework/linux/DesktopScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/XSettings.h"
#include "common/testing/Xvfb.h"

namespace zavro::framework::linux_editor {
namespace {

// An XSETTINGS property value, built field by field in the given byte order.
class Property {
 public:
  explicit Property(bool msbFirst) : msb_(msbFirst) {
    bytes_ += static_cast<char>(msbFirst ? 1 : 0);
    bytes_.append(3, '\0');
    Card(4, 7);  // serial
    count_ = bytes_.size();
    Card(4, 0);
  }
  Property& Integer(const std::string& name, int32_t value) { return Head(0, name).Card(4, static_cast<uint32_t>(value)); }
  Property& String(const std::string& name, const std::string& value) {
    Head(1, name).Card(4, static_cast<uint32_t>(value.size()));
    bytes_ += value;
    return Pad();
  }
  Property& Colour(const std::string& name) {
    Head(2, name);
    bytes_.append(8, '\x11');
    return *this;
  }
  std::string Bytes() const { return bytes_; }

 private:
  Property& Card(size_t width, uint32_t v) {
    for (size_t i = 0; i < width; ++i) {
      const size_t shift = 8 * (msb_ ? width - 1 - i : i);
      bytes_ += static_cast<char>((v >> shift) & 0xff);
    }
    return *this;
  }
  Property& Pad() {
    while (bytes_.size() % 4) bytes_ += '\0';
    return *this;
  }
  Property& Head(uint8_t type, const std::string& name) {
    const std::string saved = bytes_;
    ++settings_;
    bytes_.resize(count_);
    Card(4, settings_);
    bytes_ += saved.substr(count_ + 4);
    bytes_ += static_cast<char>(type);
    bytes_ += '\0';
    Card(2, static_cast<uint32_t>(name.size()));
    bytes_ += name;
    Pad();
    return Card(4, 3);  // last change
  }

  bool msb_;
  std::string bytes_;
  size_t count_ = 0;
  uint32_t settings_ = 0;
};

TEST(DesktopScaleTest, XSettingsGiveTheDpiScaleElseTheWindowScale) {
  for (const bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "most significant byte first" : "least significant byte first");
    struct Case {
      const char* name;
      std::string property;
      double scale;
    };
    const Case cases[] = {
        {"a 200 % desktop", Property(msb).Integer("Gdk/WindowScalingFactor", 2).Integer("Xft/DPI", 196608).Bytes(), 2},
        {"a 150 % desktop", Property(msb).String("Net/ThemeName", "Adwaita").Integer("Xft/DPI", 147456).Bytes(), 1.5},
        {"the window scale alone", Property(msb).Colour("Gtk/Color").Integer("Gdk/WindowScalingFactor", 3).Bytes(), 3},
        {"96 dpi", Property(msb).Integer("Xft/DPI", 98304).Integer("Gdk/WindowScalingFactor", 1).Bytes(), 1},
        {"nothing of scale", Property(msb).String("Net/IconThemeName", "x").Integer("Xft/Hinting", 1).Bytes(), 0},
        {"no settings", Property(msb).Bytes(), 0},
        {"a negative dpi", Property(msb).Integer("Xft/DPI", -1).Bytes(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleFromXSettings(c.property), c.scale) << c.name;
  }
  EXPECT_EQ(ScaleFromXSettings(""), 0);
  EXPECT_EQ(ScaleFromXSettings(std::string("\x02\0\0\0", 4)), 0) << "an unknown byte order";
}

TEST(DesktopScaleTest, EveryCutPropertyGivesNoScaleAndReadsNothingOutside) {
  const std::string whole =
      Property(false).String("Net/ThemeName", "Adwaita").Colour("C").Integer("Xft/DPI", 196608).Bytes();
  for (size_t n = 0; n < whole.size(); ++n) {
    // A heap copy of exactly n bytes, so that a read past its end is caught by the sanitizers.
    const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(ScaleFromXSettings(std::string_view(cut.data(), cut.size())), 0) << n;
  }
  EXPECT_EQ(ScaleFromXSettings(whole), 2);
}

TEST(DesktopScaleTest, XResourcesGiveTheirXftDpi) {
  const std::pair<const char*, double> cases[] = {
      {"Xft.dpi:\t192\n", 2},          {"*.foreground: #fff\nXft.dpi: 144\nXft.hinting: 1\n", 1.5},
      {"Xft.dpi:\t96", 1},             {"Xft.antialias: 1\n", 0},
      {"Xterm*Xft.dpi: 200\n", 0},      {"Xft.dpi: none\n", 0},
      {"", 0},
  };
  for (const auto& [resources, scale] : cases) EXPECT_EQ(ScaleFromResources(resources), scale) << resources;
}

TEST(DesktopScaleTest, ARunningSettingsManagerGivesItsScale) {
  std::string error;
  ::zavro::testing::Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start(error)) << error;
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  EXPECT_EQ(ReadDesktopScale(), 1) << "no manager";
  for (const double scale : {2.0, 1.5}) {
    ::zavro::testing::XSettings settings;
    ASSERT_TRUE(settings.Start(scale, error)) << error;
    EXPECT_EQ(ReadDesktopScale(), scale);
  }
  EXPECT_EQ(ReadDesktopScale(), 1) << "the manager is gone";
  if (old) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace zavro::framework::linux_editor
