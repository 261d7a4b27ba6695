#pragma once
// The editor's size rules: the configuration's default size, kept within its limits. Pure, any
// thread. A limit of 0 means "none" on that side; a configuration whose minimum exceeds its
// maximum is read with the maximum raised to the minimum.

#include "plugin/framework/Config.h"

namespace zavro::framework::linux_editor {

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

}  // namespace zavro::framework::linux_editor
