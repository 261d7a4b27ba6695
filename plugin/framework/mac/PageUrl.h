#pragma once
// Which URLs are the bundled page: the editor shows its page and nothing else, and counts page
// messages only from it. Pure, any thread.

#include <string>
#include <string_view>

namespace zavro::framework::mac {

// True when `url` is the file URL of `pagePath` (an absolute path), whatever its fragment: scheme
// "file" (any case), no host or "localhost", the path percent-decoded and equal byte for byte, and
// no query. Anything else, an empty page path included, is not the page.
bool IsPageUrl(std::string_view url, const std::string& pagePath);

// The folder holding `path` ("/a/b/index.html" -> "/a/b"); "" when it names none.
std::string FolderOf(const std::string& path);

}  // namespace zavro::framework::mac
