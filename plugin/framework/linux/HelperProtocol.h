#pragma once
// The lines between the plug-in and its editor helper (plugin/webview-helper): one compact JSON
// object per line ("\n"), over a socketpair, typed by "t". Pure: no OS calls, any thread.
//
// Plug-in -> helper                                 Helper -> plug-in
//   {"t":"load","path":ABSOLUTE}  load the page       {"t":"ready","xid":N}  its plug window exists
//   {"t":"eval","js":SCRIPT}      run, no result      {"t":"loaded"}         the page finished loading
//   {"t":"scroll","on":BOOL}                          {"t":"painted"}        its first frame is drawn
//   {"t":"size","w":W,"h":H}      pixels              {"t":"page","text":T}  the page's IPlugSendMsg
//   {"t":"embed","window":X,"w":W,"h":H}                                     argument, as JSON text
//                                 (a pre-started     {"t":"crashed"}        the web process died
//                                 helper moves in)
//   {"t":"quit"}
//
// Page messages travel as the text the page passed, still base64 inside: the framework decodes
// and checks them (Instance::PostPageMessage), so the helper stays generic. Every line is ASCII
// (non-ASCII is escaped), so no line can hold a raw newline.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavro::framework::linux_editor {

// Longest line taken from the helper. A page message is at most 65,536 bytes before base64, so
// its line stays far below this; a longer line is dropped whole.
inline constexpr size_t kMaxHelperLine = 1 << 20;

// Cuts a byte stream into lines of at most `maxLine` bytes (without the newline). Bytes of a line
// that grows past the limit are discarded up to and including its newline.
class LineBuffer {
 public:
  explicit LineBuffer(size_t maxLine = kMaxHelperLine) : maxLine_(maxLine) {}
  // Appends bytes and returns the lines they completed, in order.
  std::vector<std::string> Append(std::string_view bytes);
  // Lines dropped for length so far.
  size_t Dropped() const { return dropped_; }

 private:
  size_t maxLine_;
  std::string partial_;
  bool skipping_ = false;
  size_t dropped_ = 0;
};

// Lines to the helper, each ending in "\n".
std::string LoadLine(std::string_view absolutePath);
std::string EvalLine(std::string_view script);
std::string ScrollLine(bool on);
std::string SizeLine(int width, int height);
std::string EmbedLine(uint64_t window, int width, int height);
std::string QuitLine();

// One line from the helper.
struct HelperEvent {
  enum class Kind { Ready, Loaded, Painted, Page, Crashed, Unknown };
  Kind kind = Kind::Unknown;
  uint64_t xid = 0;   // Ready
  std::string text;   // Page
};

// Decodes a line; anything that is not one of the lines above is Unknown.
HelperEvent DecodeHelperLine(std::string_view line);

}  // namespace zavro::framework::linux_editor
