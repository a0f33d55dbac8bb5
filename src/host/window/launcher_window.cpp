#include "host/window/launcher_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "host/window/asset_scheme.h"
#include "host/window/gtk_desktop.h"
#include "host/window/navigation_rules.h"

namespace vk {

namespace {

bool wants_new_window(WebKitNavigationAction* action) {
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  return (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0 || webkit_navigation_action_get_mouse_button(action) == 2;
}

const char* request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  const auto* config = static_cast<const Config*>(user_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A target="_blank" link: never a second window; a player's click on a web link opens outside.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_user_gesture(action)) open_externally(request_uri(action));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = request_uri(action);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        wants_new_window(action)) {
      // A Ctrl-, Shift- or middle-click asks for another window: the desktop's handler opens it.
      if (webkit_navigation_action_is_user_gesture(action)) open_externally(uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (!may_navigate(uri, config->hosts.web_build_origins)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Only here does WebKit tell the main document from a frame: the main document stays on the
    // page's own origin even where a frame's origin would be allowed.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        !main_document_may_show(uri ? uri : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) {
  // A refused or failed navigation away keeps the current page instead of an error page.
  return !is_app_uri(uri ? uri : "");
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  // window.open and anything else asking for a new view: open web links outside, never inside.
  if (webkit_navigation_action_is_user_gesture(action)) open_externally(request_uri(action));
  return nullptr;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // The page is left only when the window closes, and closing always ends the program:
    // there is nothing to stay for, so nobody is asked.
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(top), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(top)));
  webkit_script_dialog_ref(dialog);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* script_dialog = static_cast<WebKitScriptDialog*>(data);
                     if (webkit_script_dialog_get_dialog_type(script_dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                       webkit_script_dialog_confirm_set_confirmed(script_dialog, response == GTK_RESPONSE_OK);
                     }
                     webkit_script_dialog_close(script_dialog);
                     webkit_script_dialog_unref(script_dialog);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   dialog);
  gtk_widget_show(box);
  return TRUE;
}

#ifdef VARKHOLD_DEV_BUILD
/// A WebDriver session asked to drive this program: it gets the main view, never a new one.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  const Identity& identity = compiled_config().identity;
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer main_view) { return WEBKIT_WEB_VIEW(main_view); }),
                   view);
}

/// Under automation the page keeps a record of what its content-security policy refused, from
/// its first script on, for the tests to read: `window.__VARKHOLD_POLICY_VIOLATIONS__`.
constexpr const char* kViolationRecorder = R"js((() => {
  const seen = [];
  Object.defineProperty(window, '__VARKHOLD_POLICY_VIOLATIONS__', { value: seen });
  document.addEventListener('securitypolicyviolation', (event) => {
    seen.push({ directive: event.effectiveDirective, blocked: event.blockedURI, source: event.sourceFile });
  }, true);
})();)js";

void add_page_script(WebKitUserContentManager* content_manager, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}
#endif

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The page needs no camera, location, notifications or the like.
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

Result<LauncherWindow> create_launcher_window(const Config& config, AssetBundle bundle, const ViewFolders& folders,
                                              const DevOptions& dev) {
  if (!find_asset(bundle, config.window.url)) return fail("The embedded page has no " + config.window.url);

  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context, bundle, content_security_policy(config));

  WebKitUserContentManager* content_manager = webkit_user_content_manager_new();
  // The page is painted in software, without GL compositing: it is a mostly still page and
  // nothing on it needs the GPU, while compositing costs the web process about 70 MB.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-page-cache", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content_manager, "settings", settings, "is-controlled-by-automation",
                                            static_cast<gboolean>(dev.automation), nullptr));
  g_object_unref(settings);
#ifdef VARKHOLD_DEV_BUILD
  if (dev.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    add_page_script(content_manager, kViolationRecorder);
  }
  if (dev.page) add_page_script(content_manager, page_test_config_script(*dev.page));
#endif
  g_object_unref(context);  // the view holds it

  // The configuration is compiled in and lives as long as the process.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<Config*>(&config));
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, config.window.label.c_str());
  gtk_window_set_role(GTK_WINDOW(window), config.window.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), config.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.window.width, config.window.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.window.resizable);
  GdkGeometry limits{};
  limits.min_width = config.window.min_width;
  limits.min_height = config.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), view);

  return LauncherWindow{GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), content_manager};
}

void load_start_page(const LauncherWindow& window, const Config& config) {
  const std::string uri = std::string(kAppOrigin) + "/" + config.window.url;
  webkit_web_view_load_uri(window.view, uri.c_str());
  if (config.window.visible) gtk_widget_show_all(GTK_WIDGET(window.window));
}

}  // namespace vk
