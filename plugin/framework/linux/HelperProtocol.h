#pragma once
// The lines between the plug-in and its editor helper (plugin/webview-helper): one compact JSON
// object per line ("\n"), over a socketpair, typed by "t". Both sides compile this file (the
// plug-in's LinuxEditor and the helper program), so every line, its fields and the one length
// limit are written once. Pure: no OS calls, any thread.
//
// Plug-in -> helper (HelperCommand)                 Helper -> plug-in (HelperEvent)
//   {"t":"load","path":ABSOLUTE}  load the page       {"t":"ready","xid":N}  its plug window exists
//   {"t":"eval","js":SCRIPT}      run, no result      {"t":"loaded"}         the page finished loading
//   {"t":"scroll","on":BOOL}                          {"t":"painted"}        its first frame is drawn
//   {"t":"size","w":W,"h":H,"scale":S}                {"t":"page","text":T}  the page's IPlugSendMsg
//   {"t":"embed","window":X,"w":W,"h":H,"scale":S}                           argument, as JSON text
//                                 (a pre-started     {"t":"crashed"}        the web process died
//                                 helper moves in)
//   {"t":"quit"}
//
// W and H are the window's pixels; S is the content scale the page is shown at (the page lays out
// in W/S x H/S of its own pixels, each S window pixels wide).
//
// A line whose type is unknown, or whose fields are missing, of the wrong type or out of range
// (a relative path, a size below 1, window 0, a scale outside the editor's range in EditorSize.h),
// decodes as Unknown and is ignored.
//
// Page messages travel as the text the page passed, still base64 inside: the framework decodes
// and checks them (Instance::PostPageMessage), so the helper stays generic. Every line is ASCII
// (non-ASCII is escaped), so no line can hold a raw newline.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/framework/EditorSize.h"

namespace zavro::framework::linux_editor {

// The longest line either side sends or takes, without its newline; a longer line is never sent,
// and one that arrives anyway is dropped whole, never held (the reader keeps at most this much of
// a line). What it must carry: the plug-in's longest lines are scripts with one app message for the
// page (a songs list, a state with the app's account and features), and one app message is at most
// one link frame of 4 MiB. Sent to the page, every non-ASCII character is escaped (at most 3.5 times
// its UTF-8 bytes once the script is a JSON string here), so the longest is 14 MiB. The helper's
// lines are page messages, at most 65,536 bytes before base64.
inline constexpr size_t kMaxLine = 16u << 20;



// Cuts a byte stream into lines of at most `maxLine` bytes (without the newline). Bytes of a line
// that grows past the limit are discarded up to and including its newline.
class LineBuffer {
 public:
  explicit LineBuffer(size_t maxLine = kMaxLine) : maxLine_(maxLine) {}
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

// ---- Plug-in -> helper --------------------------------------------------------------------------

// The lines, each ending in "\n".
std::string LoadLine(std::string_view absolutePath);
std::string EvalLine(std::string_view script);
std::string ScrollLine(bool on);
std::string SizeLine(int width, int height, double scale);
std::string EmbedLine(uint64_t window, int width, int height, double scale);
std::string QuitLine();

struct HelperCommand {
  enum class Kind { Load, Eval, Scroll, Size, Embed, Quit, Unknown };
  Kind kind = Kind::Unknown;
  std::string text;           // Load: the page's absolute path; Eval: the script
  bool on = false;            // Scroll
  int width = 0, height = 0;  // Size, Embed
  double scale = 1;           // Size, Embed
  uint64_t window = 0;        // Embed
};

// The helper's reading of a line from the plug-in.
HelperCommand DecodeHelperCommand(std::string_view line);

// ---- Helper -> plug-in --------------------------------------------------------------------------

// The lines, each ending in "\n".
std::string ReadyLine(uint64_t xid);
std::string LoadedLine();
std::string PaintedLine();
std::string PageLine(std::string_view text);
std::string CrashedLine();

struct HelperEvent {
  enum class Kind { Ready, Loaded, Painted, Page, Crashed, Unknown };
  Kind kind = Kind::Unknown;
  uint64_t xid = 0;   // Ready
  std::string text;   // Page
};

// The plug-in's reading of a line from the helper.
HelperEvent DecodeHelperEvent(std::string_view line);

}  // namespace zavro::framework::linux_editor
