#include "plugin/framework/linux/HelperProtocol.h"

#include "common/Json.h"

namespace zavro::framework::linux_editor {

std::vector<std::string> LineBuffer::Append(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, nl);
    if (!skipping_) {
      if (partial_.size() + piece.size() > maxLine_) {
        skipping_ = true;
        partial_.clear();
        ++dropped_;
      } else {
        partial_.append(piece);
      }
    }
    if (nl == std::string_view::npos) break;
    if (!skipping_) lines.push_back(std::move(partial_));
    partial_.clear();
    skipping_ = false;
    bytes.remove_prefix(nl + 1);
  }
  return lines;
}

namespace {

std::string Line(const Json& value) { return DumpJson(value, /*ascii=*/true) + "\n"; }

}  // namespace

std::string LoadLine(std::string_view absolutePath) { return Line({{"t", "load"}, {"path", absolutePath}}); }
std::string EvalLine(std::string_view script) { return Line({{"t", "eval"}, {"js", script}}); }
std::string ScrollLine(bool on) { return Line({{"t", "scroll"}, {"on", on}}); }
std::string SizeLine(int width, int height) { return Line({{"t", "size"}, {"w", width}, {"h", height}}); }
std::string EmbedLine(uint64_t window, int width, int height) {
  return Line({{"t", "embed"}, {"window", window}, {"w", width}, {"h", height}});
}
std::string QuitLine() { return Line({{"t", "quit"}}); }

HelperEvent DecodeHelperLine(std::string_view line) {
  const Json v = ParseJson(line);
  HelperEvent e;
  const std::string t = StringField(v, "t");
  if (t == "ready") {
    const Json xid = AnyField(v, "xid");
    if (!xid.is_number_unsigned()) return e;
    e.kind = HelperEvent::Kind::Ready;
    e.xid = xid.get<uint64_t>();
  } else if (t == "loaded") {
    e.kind = HelperEvent::Kind::Loaded;
  } else if (t == "painted") {
    e.kind = HelperEvent::Kind::Painted;
  } else if (t == "crashed") {
    e.kind = HelperEvent::Kind::Crashed;
  } else if (t == "page" && HasString(v, "text")) {
    e.kind = HelperEvent::Kind::Page;
    e.text = StringField(v, "text");
  }
  return e;
}

}  // namespace zavro::framework::linux_editor
