#pragma once
// The editor's size rules, for every platform's editor and the format adapters that answer a
// host's size questions: the configuration's default size, and any size kept within its limits.
// Pure, any thread.
//
// The configuration's sizes are logical; the host's are pixels. At content scale S (the host's, or
// the desktop's: 2 on a desktop scaled to 200 %) the window is the logical size times S, and its
// limits are the configuration's times S, rounded to whole pixels. A limit of 0 means "none" on
// that side (windows stop at 32768 logical pixels then); a configuration whose minimum exceeds its
// maximum is read with the maximum raised to the minimum.

#include "plugin/framework/Config.h"

namespace zavro::framework {

struct EditorSize {
  int width = 0;
  int height = 0;
  bool operator==(const EditorSize&) const = default;
};

// The size a new editor opens at, in pixels: the configuration's size within its limits (640 x 420
// when the configuration gives none), times `scale`.
EditorSize DefaultEditorSize(const Config& config, double scale = 1);

// `wanted` pixels moved into the limits at `scale`. Without host resizing every size answers the
// default size.
EditorSize ConstrainEditorSize(const Config& config, EditorSize wanted, double scale = 1);

// The same logical size at another scale: `size` pixels at scale `from`, in pixels at scale `to`,
// within the limits.
EditorSize RescaleEditorSize(const Config& config, EditorSize size, double from, double to);

// The content scales an editor is shown at.
inline constexpr double kMinEditorScale = 1;
inline constexpr double kMaxEditorScale = 4;

// A content scale as this editor takes it: a host's or desktop's factor kept within the range above
// (1 when there is none or it is not a number).
double EditorScale(double factor);

}  // namespace zavro::framework
