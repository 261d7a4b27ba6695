#pragma once
// The editor's own window inside the host's: a child of the window the host gives, made on a
// connection to the X server of the plug-in's own (never the host's), so that the host's toolkit
// and ours never share a connection. The helper's plug embeds into it; while there is no page the
// window shows a plain notice instead.
//
// Threads: the host's GUI thread only. Uses libX11 alone.

#include <cstdint>
#include <string>

#include "plugin/framework/EditorSize.h"

namespace zavro::framework::linux_editor {

class X11Child {
 public:
  X11Child() = default;
  ~X11Child();  // Close
  X11Child(const X11Child&) = delete;
  X11Child& operator=(const X11Child&) = delete;

  // Connects to the display of the environment and creates the mapped child window of `parent`.
  [[nodiscard]] bool Open(uint64_t parent, EditorSize size, std::string& error);
  bool IsOpen() const { return display_ != nullptr; }
  uint64_t Window() const { return window_; }
  // The connection's descriptor, or -1.
  int Fd() const;

  // Resizes the window and every window inside it, and maps them: the helper's plug ignores its
  // toolkit's resize requests while embedded, and waits for its embedder to map it (XEmbed).
  void Resize(EditorSize size);
  // Replaces the window's content by `text` (empty: no notice), centred, redrawn whenever exposed.
  // The window's background is always the page's.
  void ShowNotice(const std::string& text);
  const std::string& Notice() const { return notice_; }
  // Handles the events that have arrived (exposure for the notice).
  void Pump();
  // Destroys the window and closes the connection.
  void Close();

 private:
  void Draw();

  void* display_ = nullptr;  // Display*
  uint64_t window_ = 0;
  EditorSize size_;
  std::string notice_;
};

}  // namespace zavro::framework::linux_editor
