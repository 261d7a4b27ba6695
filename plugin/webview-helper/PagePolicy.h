#pragma once
// The helper shows its page and nothing else. The page is a local file of ours with the power to
// change what the plug-in saves into the host's project (IPlugSendMsg), so:
//   - every navigation away from it is refused (a link, a script setting location, a form, a drop,
//     history), and so is every new window;
//   - page messages count only while the page shown is ours;
//   - there is no browser context menu (Back, Forward, Reload);
//   - the page's own content security policy refuses every load from elsewhere (index.html).
//
// Threads: the GTK main thread.

#include <string>

#include <webkit2/webkit2.h>

namespace zavro::helper {

// Keeps `view` to the page whose file URI `*pageUri` holds (the helper sets it before each load;
// it must outlive the view).
void KeepToPage(WebKitWebView* view, const std::string* pageUri);

// True when `view` shows the page whose URI is `pageUri` (whatever its fragment).
bool ShowsPage(WebKitWebView* view, const std::string& pageUri);

}  // namespace zavro::helper
