// The floor for the window program's benchmarks: the least a WebKitGTK program does to show a
// page from a custom scheme and hear its first script message. Built with the same compiler,
// flags and libraries as varkhold-launcher; prints "command first" when the message arrives.
// With --software it paints without GL compositing, as the launcher's window does, which tells
// the engine's share of that choice from the launcher's own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "host/window/asset_scheme.h"
#include "host/window/embedded_assets.h"

namespace vk {
AssetBundle minimal_page_assets();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool software = argc > 1 && std::strcmp(argv[1], "--software") == 0;
  WebKitWebContext* context = webkit_web_context_new();
  vk::register_asset_scheme(context, vk::minimal_page_assets(), "default-src 'self'");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer) {
                     std::fprintf(stderr, "command first\n");
                     webkit_script_message_reply_return_error_message(reply, "measured");
                     return TRUE;
                   }),
                   nullptr);
  WebKitSettings* settings = webkit_settings_new();
  if (software) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "varkhold://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
