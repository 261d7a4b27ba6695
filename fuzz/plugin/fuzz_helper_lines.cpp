// Arbitrary bytes as the stream between the plug-in and its editor helper, read as each side reads
// it (plugin/framework/linux/HelperProtocol.h): cut into lines in arbitrary pieces, each line decoded
// both as a command to the helper and as an event from it. Nothing may crash; the pieces must not
// change the lines; whatever decodes must keep the protocol's rules and survive being written
// again and read back unchanged.
//
// Input: byte 0 picks the piece size, the rest is the stream. The line limit is small here so that
// dropped lines are reached quickly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/framework/linux/HelperProtocol.h"

namespace {

using namespace zavro::framework::linux_editor;

std::string WithoutNewline(const std::string& line) { return line.substr(0, line.size() - 1); }

// The line that writes `c`, or "" for Unknown.
std::string Written(const HelperCommand& c) {
  using K = HelperCommand::Kind;
  switch (c.kind) {
    case K::Load: return LoadLine(c.text);
    case K::Eval: return EvalLine(c.text);
    case K::Scroll: return ScrollLine(c.on);
    case K::Size: return SizeLine(c.width, c.height, c.scale);
    case K::Embed: return EmbedLine(c.window, c.width, c.height, c.scale);
    case K::Quit: return QuitLine();
    case K::Unknown: return {};
  }
  return {};
}

std::string Written(const HelperEvent& e) {
  using K = HelperEvent::Kind;
  switch (e.kind) {
    case K::Ready: return ReadyLine(e.xid);
    case K::Loaded: return LoadedLine();
    case K::Painted: return PaintedLine();
    case K::Page: return PageLine(e.text);
    case K::Crashed: return CrashedLine();
    case K::Unknown: return {};
  }
  return {};
}

void CheckCommand(const std::string& line) {
  const HelperCommand c = DecodeHelperCommand(line);
  if (c.kind == HelperCommand::Kind::Load && (c.text.empty() || c.text[0] != '/')) std::abort();
  if ((c.kind == HelperCommand::Kind::Size || c.kind == HelperCommand::Kind::Embed) && (c.width < 1 || c.height < 1)) {
    std::abort();
  }
  if (c.kind == HelperCommand::Kind::Embed && c.window == 0) std::abort();
  if (!(c.scale >= zavro::framework::kMinEditorScale && c.scale <= zavro::framework::kMaxEditorScale)) std::abort();
  const std::string again = Written(c);
  if (again.empty()) return;
  const HelperCommand back = DecodeHelperCommand(WithoutNewline(again));
  if (back.kind != c.kind || back.text != c.text || back.on != c.on || back.width != c.width ||
      back.height != c.height || back.scale != c.scale || back.window != c.window) {
    std::abort();
  }
}

void CheckEvent(const std::string& line) {
  const HelperEvent e = DecodeHelperEvent(line);
  const std::string again = Written(e);
  if (again.empty()) return;
  const HelperEvent back = DecodeHelperEvent(WithoutNewline(again));
  if (back.kind != e.kind || back.xid != e.xid || back.text != e.text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 61;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr size_t kLimit = 512;

  LineBuffer whole(kLimit);
  const std::vector<std::string> wholeLines = whole.Append(stream);
  LineBuffer pieces(kLimit);
  std::vector<std::string> lines;
  for (size_t off = 0; off < stream.size(); off += piece) {
    for (std::string& l : pieces.Append(stream.substr(off, piece))) lines.push_back(std::move(l));
  }
  if (lines != wholeLines || pieces.Dropped() != whole.Dropped()) std::abort();
  for (const std::string& line : lines) {
    if (line.size() > kLimit || line.find('\n') != std::string::npos) std::abort();
    CheckCommand(line);
    CheckEvent(line);
  }
  return 0;
}
