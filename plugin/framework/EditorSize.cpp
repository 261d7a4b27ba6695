#include "plugin/framework/EditorSize.h"

#include <algorithm>
#include <cmath>

namespace zavro::framework {
namespace {

int Pixels(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// `value` pixels within the logical limits lo..hi at `scale`.
int Within(int value, int lo, int hi, double scale) {
  lo = std::max(lo, 1);
  if (hi <= 0) hi = 1 << 15;  // no maximum
  hi = std::max(hi, lo);
  return std::clamp(value, Pixels(lo, scale), Pixels(hi, scale));
}

}  // namespace

double EditorScale(double factor) {
  return std::isfinite(factor) ? std::clamp(factor, kMinEditorScale, kMaxEditorScale) : kMinEditorScale;
}

EditorSize DefaultEditorSize(const Config& c, double scale) {
  const int w = c.plugWidth > 0 ? c.plugWidth : 640;
  const int h = c.plugHeight > 0 ? c.plugHeight : 420;
  return {Within(Pixels(w, scale), c.minWidth, c.maxWidth, scale),
          Within(Pixels(h, scale), c.minHeight, c.maxHeight, scale)};
}

EditorSize ConstrainEditorSize(const Config& c, EditorSize wanted, double scale) {
  if (!c.plugHostResize) return DefaultEditorSize(c, scale);
  return {Within(wanted.width, c.minWidth, c.maxWidth, scale), Within(wanted.height, c.minHeight, c.maxHeight, scale)};
}

EditorSize RescaleEditorSize(const Config& c, EditorSize size, double from, double to) {
  if (from == to) return ConstrainEditorSize(c, size, to);
  return ConstrainEditorSize(c, {Pixels(size.width / from, to), Pixels(size.height / from, to)}, to);
}

}  // namespace zavro::framework
