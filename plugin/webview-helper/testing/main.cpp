// The test build of zavro-editor-helper: the shipped program with the page probe
// (ProbeWatcher.h). It goes only into the test bundle.

#include "plugin/webview-helper/EditorHelper.h"
#include "plugin/webview-helper/testing/ProbeWatcher.h"

int main(int argc, char** argv) {
  static zavro::helper::ProbeWatcher probe;
  return zavro::helper::RunEditorHelper(argc, argv, &probe);
}
