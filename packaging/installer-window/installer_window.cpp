// varkhold-installer-window: the small window the launcher's installer shows while it works,
// so an update started from the launcher is visible without asking the player anything.
//
//   varkhold-installer-window "<title>"
//
// It reads lines on standard input:
//   progress <percent> <text>   moves the bar and shows the text under it
//   notice <text>               shows a message the player should read, with a Close button
// and closes when its input ends, unless a notice is showing: that one stays until the player
// closes it, or for at most a minute.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr guint kNoticeSeconds = 60;

struct InstallerWindow {
  GtkWidget* window = nullptr;
  GtkWidget* text = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* close = nullptr;
  bool notice_shown = false;
};

void show_progress(InstallerWindow& ui, std::string_view rest) {
  const auto space = rest.find(' ');
  const std::string number(rest.substr(0, space));
  char* end = nullptr;
  const double percent = std::strtod(number.c_str(), &end);
  if (end != number.c_str() && percent >= 0 && percent <= 100) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(ui.bar), percent / 100.0);
  }
  if (space != std::string_view::npos) {
    gtk_label_set_text(GTK_LABEL(ui.text), std::string(rest.substr(space + 1)).c_str());
  }
}

void show_notice(InstallerWindow& ui, std::string_view text) {
  gtk_label_set_text(GTK_LABEL(ui.text), std::string(text).c_str());
  gtk_widget_hide(ui.bar);
  gtk_widget_show(ui.close);
  gtk_window_present(GTK_WINDOW(ui.window));
  if (!ui.notice_shown) {
    ui.notice_shown = true;
    g_timeout_add_seconds(kNoticeSeconds, [](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& ui = *static_cast<InstallerWindow*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_NORMAL && line) {
    std::string_view text(line, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.starts_with("progress ")) show_progress(ui, text.substr(9));
    else if (text.starts_with("notice ")) show_notice(ui, text.substr(7));
    g_free(line);
    return G_SOURCE_CONTINUE;
  }
  g_free(line);
  if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  // The installer is done (or gone). A notice stays for the player to read.
  if (!ui.notice_shown) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  const char* title = argc > 1 ? argv[1] : "Installer";

  InstallerWindow ui;
  ui.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(ui.window), title);
  gtk_window_set_icon_name(GTK_WINDOW(ui.window), "varkhold-launcher");
  gtk_window_set_default_size(GTK_WINDOW(ui.window), 420, -1);
  gtk_window_set_resizable(GTK_WINDOW(ui.window), FALSE);
  gtk_window_set_position(GTK_WINDOW(ui.window), GTK_WIN_POS_CENTER);
  g_signal_connect(ui.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 18);
  ui.text = gtk_label_new(title);
  gtk_label_set_line_wrap(GTK_LABEL(ui.text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(ui.text), 0);
  ui.bar = gtk_progress_bar_new();
  ui.close = gtk_button_new_with_label("Close");
  gtk_widget_set_halign(ui.close, GTK_ALIGN_END);
  g_signal_connect_swapped(ui.close, "clicked", G_CALLBACK(gtk_widget_destroy), ui.window);
  gtk_box_pack_start(GTK_BOX(box), ui.text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), ui.bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), ui.close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(ui.window), box);
  gtk_widget_show_all(ui.window);
  gtk_widget_hide(ui.close);

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_input, &ui);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
