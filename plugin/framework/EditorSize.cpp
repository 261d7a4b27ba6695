#include "plugin/framework/EditorSize.h"

#include <algorithm>

namespace zavro::framework {
namespace {

int Within(int value, int lo, int hi) {
  lo = std::max(lo, 1);
  if (hi <= 0) hi = 1 << 15;  // no maximum
  hi = std::max(hi, lo);
  return std::clamp(value, lo, hi);
}

}  // namespace

EditorSize DefaultEditorSize(const Config& c) {
  const int w = c.plugWidth > 0 ? c.plugWidth : 640;
  const int h = c.plugHeight > 0 ? c.plugHeight : 420;
  return {Within(w, c.minWidth, c.maxWidth), Within(h, c.minHeight, c.maxHeight)};
}

EditorSize ConstrainEditorSize(const Config& c, EditorSize wanted) {
  if (!c.plugHostResize) return DefaultEditorSize(c);
  return {Within(wanted.width, c.minWidth, c.maxWidth), Within(wanted.height, c.minHeight, c.maxHeight)};
}

}  // namespace zavro::framework
