#pragma once
// The host's own window for an editor view, on the X server of DISPLAY: a plain top-level X11
// window (no toolkit), which it hands to the view as "X11EmbedWindowID". It can also take a
// screenshot of itself with everything embedded in it (PNG), click at a point and press keys through
// the XTEST extension (real input events, through the server to whatever window is there), count
// the windows inside it, and tell which keys reached it: like a DAW's window, it takes the keyboard
// focus and listens for key presses (a DAW's Space starts and stops its transport).
//
// Threads: the host's GUI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
  // Pixels of the window's content that are white or nearly (every channel at least 0xE0).
  int CountWhite() const;
  // Top-level windows of the display that are shown (menus and pop-ups are among them).
  int ShownTopLevels() const;
  // A click of the pointer's `button` (1 left, 3 right) at (x, y) of the window.
  [[nodiscard]] bool Click(int x, int y, int button = 1);
  // Types ASCII text into whatever window has the keyboard focus.
  [[nodiscard]] bool Type(const std::string& text);
  // Presses and releases the key of an X keysym name ("space", "Return", "Home", "a").
  [[nodiscard]] bool PressKey(const std::string& keysym);
  // Gives this window the keyboard focus, as a host does with its own window.
  void TakeFocus();
  // The keysym names of the key presses that reached this window since the last call (in order).
  std::vector<std::string> KeysReceived();
  // The window that has the keyboard focus (0: none, or the one under the pointer).
  uint64_t FocusWindow() const;
  // Destroys the window as a host closing its editor window abruptly would (the view still exists).
  void Destroy();
  void Close();

 private:
  int CountPixels(const std::function<bool(uint32_t)>& match) const;

  void* display_ = nullptr;  // Display*
  uint64_t window_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// A PNG of any window of the display (its content with everything in it); `window` 0 is the root.
[[nodiscard]] bool ScreenshotWindow(uint64_t window, const std::string& path, std::string& error);

}  // namespace zavro::host
