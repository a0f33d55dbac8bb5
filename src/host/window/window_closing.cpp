#include "host/window/window_closing.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>
#include <vector>

namespace vk {

namespace {

constexpr guint kCheckIntervalMs = 10;

/// Answers every dialog over the window as cancelled: a message box the page waits for would
/// otherwise hold its script (alert, confirm) or leave a box on screen without its window.
void cancel_dialogs_over(GtkWindow* window) {
  std::vector<GtkWidget*> dialogs;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* toplevel = GTK_WINDOW(item->data);
    if (GTK_IS_DIALOG(toplevel) && gtk_window_get_transient_for(toplevel) == window) {
      dialogs.push_back(GTK_WIDGET(g_object_ref(toplevel)));
    }
  }
  g_list_free(toplevels);
  for (GtkWidget* dialog : dialogs) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_object_unref(dialog);
  }
}

}  // namespace

WindowClosing::WindowClosing(LauncherWindow window, const PageBridge& bridge, std::function<void()> finished,
                             std::chrono::milliseconds limit)
    : m_window(window), m_bridge(bridge), m_finished(std::move(finished)), m_limit(limit) {}

void WindowClosing::begin() {
  if (m_started) return;
  m_started = true;
  m_mark = m_bridge.mark();

  cancel_dialogs_over(m_window.window);
  gtk_widget_hide(GTK_WIDGET(m_window.window));
  g_timeout_add(static_cast<guint>(m_limit.count()), &WindowClosing::on_limit, this);

  // Leaving the page is what makes WebKit run its unload listeners, in the browser's order and
  // with the browser's rules (no dialogs, no waiting on promises). An empty document is the one
  // place besides the page's own origin the main view may go.
  g_signal_connect(m_window.view, "load-changed", G_CALLBACK(&WindowClosing::on_load_changed), this);
  webkit_web_view_load_uri(m_window.view, "about:blank");
}

void WindowClosing::on_load_changed(void* view, int event, void* self) {
  auto* closing = static_cast<WindowClosing*>(self);
  if (event != WEBKIT_LOAD_COMMITTED || closing->m_page_left) return;
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  if (!uri || std::string_view(uri) != "about:blank") return;
  // The page is gone and its listeners have run; what they asked of the host may still be
  // running (a command's answer is posted to the main loop), so wait for those answers.
  closing->m_page_left = true;
  if (on_check(closing) == G_SOURCE_CONTINUE) g_timeout_add(kCheckIntervalMs, &WindowClosing::on_check, closing);
}

int WindowClosing::on_check(void* self) {
  auto* closing = static_cast<WindowClosing*>(self);
  if (closing->m_done) return G_SOURCE_REMOVE;
  if (!closing->m_bridge.answered_all_since(closing->m_mark)) return G_SOURCE_CONTINUE;
  closing->finish();
  return G_SOURCE_REMOVE;
}

int WindowClosing::on_limit(void* self) {
  static_cast<WindowClosing*>(self)->finish();
  return G_SOURCE_REMOVE;
}

void WindowClosing::finish() {
  if (m_done) return;
  m_done = true;
  m_finished();
}

}  // namespace vk
