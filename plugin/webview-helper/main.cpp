// zavro-editor-helper as it ships (EditorHelper.h): the page and the plug-in, nothing else.

#include "plugin/webview-helper/EditorHelper.h"

int main(int argc, char** argv) { return zavro::helper::RunEditorHelper(argc, argv, nullptr); }
