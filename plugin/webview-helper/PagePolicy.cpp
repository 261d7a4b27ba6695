#include "plugin/webview-helper/PagePolicy.h"

#include <string_view>

namespace zavro::helper {
namespace {

bool SamePage(const char* uri, const std::string& page) {
  if (!uri || page.empty()) return false;
  std::string_view u(uri);
  u = u.substr(0, u.find('#'));
  return u == page;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  const std::string& page = *static_cast<const std::string*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // only ever for the page let through
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (SamePage(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)), page)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean NoContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

}  // namespace

void KeepToPage(WebKitWebView* view, const std::string* pageUri) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), const_cast<std::string*>(pageUri));
  g_signal_connect(view, "context-menu", G_CALLBACK(NoContextMenu), nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
}

bool ShowsPage(WebKitWebView* view, const std::string& pageUri) {
  return SamePage(webkit_web_view_get_uri(view), pageUri);
}

}  // namespace zavro::helper
