#pragma once
// The host's own window for an editor view, on the X server of DISPLAY: a plain top-level X11
// window (no toolkit), which it hands to the view as "X11EmbedWindowID". It can also take a
// screenshot of itself with everything embedded in it (PNG), click at a point through the XTEST
// extension (a real pointer event, through the server to whatever window is there), and count the
// windows inside it.
//
// Threads: the host's GUI thread.

#include <cstdint>
#include <string>

namespace zavro::host {

class HostWindow {
 public:
  HostWindow() = default;
  ~HostWindow();  // Close
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  [[nodiscard]] bool Open(int width, int height, std::string& error);
  bool IsOpen() const { return display_ != nullptr; }
  uint64_t Id() const { return window_; }
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Windows below this one (the editor's child, the helper's plug and the plug's own windows).
  int Descendants() const;
  // The window's content, with what is embedded in it, as a PNG file.
  [[nodiscard]] bool Screenshot(const std::string& path, std::string& error) const;
  // Pixels of the window's content whose colour is within 8 of `rgb` (0xRRGGBB) in each channel.
  int CountColour(uint32_t rgb) const;
  // A left click at (x, y) of the window.
  [[nodiscard]] bool Click(int x, int y);
  // Types ASCII text into whatever window has the keyboard focus.
  [[nodiscard]] bool Type(const std::string& text);
  // Destroys the window as a host closing its editor window abruptly would (the view still exists).
  void Destroy();
  void Close();

 private:
  void* display_ = nullptr;  // Display*
  uint64_t window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// A PNG of any window of the display (its content with everything in it); `window` 0 is the root.
[[nodiscard]] bool ScreenshotWindow(uint64_t window, const std::string& path, std::string& error);

}  // namespace zavro::host
