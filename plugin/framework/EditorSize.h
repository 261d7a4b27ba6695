#pragma once
// The editor's size rules, for every platform's editor and the format adapters that answer a
// host's size questions: the configuration's default size, and any size kept within its limits.
// Pure, any thread. Sizes are the host's pixels. A limit of 0 means "none" on that side (windows
// stop at 32768 pixels then); a configuration whose minimum exceeds its maximum is read with the
// maximum raised to the minimum.

#include "plugin/framework/Config.h"

namespace zavro::framework {

struct EditorSize {
  int width = 0;
  int height = 0;
  bool operator==(const EditorSize&) const = default;
};

// The size a new editor opens at: the configuration's size within its limits (640 x 420 when the
// configuration gives none).
EditorSize DefaultEditorSize(const Config& config);

// `wanted` moved into the limits. Without host resizing every size answers the default size.
EditorSize ConstrainEditorSize(const Config& config, EditorSize wanted);

}  // namespace zavro::framework
