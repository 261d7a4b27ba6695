#include "plugin/framework/linux/HelperProtocol.h"

#include <algorithm>
#include <climits>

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
        partial_ = std::string();  // its memory too
        ++dropped_;
      } else {
        // A long line grows in place up to the limit, never through copies that double it.
        if (partial_.size() + piece.size() > std::max<size_t>(partial_.capacity(), 1u << 20)) partial_.reserve(maxLine_);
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

// A field holding a whole number of at least 1 that fits an int.
bool PositiveInt(const Json& line, const char* key, int& out) {
  const Json v = AnyField(line, key);
  if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > INT_MAX) return false;
  out = static_cast<int>(v.get<int64_t>());
  return true;
}

bool ScaleField(const Json& line, double& out) {
  const Json v = AnyField(line, "scale");
  if (!v.is_number() || !(v.get<double>() >= kMinEditorScale && v.get<double>() <= kMaxEditorScale)) return false;
  out = v.get<double>();
  return true;
}

}  // namespace

// ---- Plug-in -> helper --------------------------------------------------------------------------

std::string LoadLine(std::string_view absolutePath) { return Line({{"t", "load"}, {"path", absolutePath}}); }
std::string EvalLine(std::string_view script) { return Line({{"t", "eval"}, {"js", script}}); }
std::string ScrollLine(bool on) { return Line({{"t", "scroll"}, {"on", on}}); }
std::string SizeLine(int width, int height, double scale) {
  return Line({{"t", "size"}, {"w", width}, {"h", height}, {"scale", scale}});
}
std::string EmbedLine(uint64_t window, int width, int height, double scale) {
  return Line({{"t", "embed"}, {"window", window}, {"w", width}, {"h", height}, {"scale", scale}});
}
std::string QuitLine() { return Line({{"t", "quit"}}); }

HelperCommand DecodeHelperCommand(std::string_view text) {
  using K = HelperCommand::Kind;
  const Json line = ParseJson(text);
  const std::string t = StringField(line, "t");
  HelperCommand c;
  if (t == "load") {
    c.text = StringField(line, "path");
    if (c.text.empty() || c.text[0] != '/') return {};
    c.kind = K::Load;
  } else if (t == "eval") {
    if (!HasString(line, "js")) return {};
    c.kind = K::Eval;
    c.text = StringField(line, "js");
  } else if (t == "scroll") {
    const Json on = AnyField(line, "on");
    if (!on.is_boolean()) return {};
    c.kind = K::Scroll;
    c.on = on.get<bool>();
  } else if (t == "size" || t == "embed") {
    if (!PositiveInt(line, "w", c.width) || !PositiveInt(line, "h", c.height) || !ScaleField(line, c.scale)) return {};
    if (t == "embed") {
      const Json window = AnyField(line, "window");
      if (!window.is_number_unsigned() || window.get<uint64_t>() == 0) return {};
      c.window = window.get<uint64_t>();
    }
    c.kind = t == "size" ? K::Size : K::Embed;
  } else if (t == "quit") {
    c.kind = K::Quit;
  }
  return c;
}

// ---- Helper -> plug-in --------------------------------------------------------------------------

std::string ReadyLine(uint64_t xid) { return Line({{"t", "ready"}, {"xid", xid}}); }
std::string LoadedLine() { return Line({{"t", "loaded"}}); }
std::string PaintedLine() { return Line({{"t", "painted"}}); }
std::string PageLine(std::string_view text) { return Line({{"t", "page"}, {"text", text}}); }
std::string CrashedLine() { return Line({{"t", "crashed"}}); }

HelperEvent DecodeHelperEvent(std::string_view text) {
  using K = HelperEvent::Kind;
  const Json line = ParseJson(text);
  const std::string t = StringField(line, "t");
  HelperEvent e;
  if (t == "ready") {
    const Json xid = AnyField(line, "xid");
    if (!xid.is_number_unsigned()) return {};
    e.kind = K::Ready;
    e.xid = xid.get<uint64_t>();
  } else if (t == "loaded") {
    e.kind = K::Loaded;
  } else if (t == "painted") {
    e.kind = K::Painted;
  } else if (t == "crashed") {
    e.kind = K::Crashed;
  } else if (t == "page" && HasString(line, "text")) {
    e.kind = K::Page;
    e.text = StringField(line, "text");
  }
  return e;
}

}  // namespace zavro::framework::linux_editor
