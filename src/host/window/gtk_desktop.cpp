/*
 * Provides the window program's desktop services on GTK. GtkDesktop::call matches a command name
 * to a message box, a native file chooser, a launch through the desktop's default handler, or a
 * query or action on the main window. Dialogs and launches answer later from main-loop callbacks,
 * so each moves its Reply to the heap and hands it to the GLib object or the async call. Unknown
 * commands are answered with an error. open_externally screens a URL with is_openable_url and
 * ignores the launch's answer.
 */
#include "host/window/gtk_desktop.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

namespace vk {

namespace {

// Returns an empty string when the key is missing or not a string, so an absent value and "" look
// the same.
std::string optional_text(const Json& args, const char* key) {
  return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// Only a real boolean true counts; "true" or 1 gives false.
bool optional_flag(const Json& args, const char* key) {
  return args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

/// A modal message box over the main window; `confirm` adds Cancel and answers true for OK.
void show_message(GtkWindow* parent, const std::string& title, const std::string& message, GtkMessageType type,
                  bool confirm, std::function<void(bool)> done) {
  // The message is passed as a "%s" argument, so a percent sign in it is never read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Varkhold Launcher" : title.c_str());
  // The connection owns the callback, and its destroy notify deletes it.
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* finish = static_cast<std::function<void(bool)>*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
        (*finish)(response == GTK_RESPONSE_OK);
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // A missing or unknown kind shows an info message.
  return GTK_MESSAGE_INFO;
}

void choose_file(GtkWindow* parent, const Json& args, bool save, Reply reply) {
  const bool directory = optional_flag(args, "directory");
  // A save dialog never allows multiple selection, and a folder choice applies only when not
  // saving.
  const bool multiple = !save && optional_flag(args, "multiple");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = optional_text(args, "title");
  // Folder mode wins over save for the default title.
  if (title.empty()) title = directory ? "Choose a folder" : save ? "Save as" : "Open";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);

  const std::filesystem::path start = optional_text(args, "defaultPath");
  std::error_code ignored;
  // A folder path opens in that folder. When saving, a file path sets both folder and name:
  // "/home/p/game.zip" gives folder "/home/p" and name "game.zip". When opening, the file's folder
  // is used only if it exists.
  if (!start.empty()) {
    if (std::filesystem::is_directory(start, ignored)) {
      gtk_file_chooser_set_current_folder(files, start.c_str());
    } else if (save) {
      gtk_file_chooser_set_current_folder(files, start.parent_path().c_str());
      gtk_file_chooser_set_current_name(files, start.filename().c_str());
    } else if (std::filesystem::is_directory(start.parent_path(), ignored)) {
      gtk_file_chooser_set_current_folder(files, start.parent_path().c_str());
    }
  }

  auto* pending = new Reply(std::move(reply));
  // The Reply lives as object data; if the chooser is finalized before anything used the reply,
  // its destroy notify answers null.
  g_object_set_data_full(G_OBJECT(chooser), "vk-reply", pending, [](gpointer p) {
    auto* r = static_cast<Reply*>(p);
    if (*r) (*r)(Json(nullptr));  // closed without an answer: as cancelled
    delete r;
  });
  // The handler moves the Reply out and empties the slot so the destroy notify cannot answer
  // again. The unref then drops the chooser's creation reference.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                     auto* r = static_cast<Reply*>(g_object_get_data(G_OBJECT(dialog), "vk-reply"));
                     Json answer = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       Json paths = Json::array();
                       for (GSList* item = chosen; item; item = item->next) {
                         paths.push_back(static_cast<const char*>(item->data));
                       }
                       g_slist_free_full(chosen, g_free);
                       const bool many = gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog));
                       // In multiple mode the answer is an array, otherwise a single path string;
                       // an accept with nothing chosen answers null.
                       if (!paths.empty()) answer = many ? paths : paths.front();
                     }
                     Reply finish = std::move(*r);
                     *r = nullptr;
                     finish(std::move(answer));
                     g_object_unref(dialog);
                   }),
                   nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void launch_uri(const std::string& uri, Reply reply) {
  // The callback's unique_ptr frees the Reply after answering. Success answers null, and failure
  // answers with GIO's message.
  auto* pending = new Reply(std::move(reply));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> r(static_cast<Reply*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*r)(Json(nullptr));
        } else {
          (*r)(fail(fmt::format("Could not open the link: {}", error ? error->message : "unknown error")));
          g_clear_error(&error);
        }
      },
      pending);
}

Json window_size(int width, int height) { return Json{{"width", width}, {"height", height}}; }

bool window_state_has(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Returns false before the window is realized, since there is no GdkWindow yet.
  return gdk && (gdk_window_get_state(gdk) & flag) != 0;
}

std::string theme_name() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string theme = name ? name : "";
  g_free(name);
  std::transform(theme.begin(), theme.end(), theme.begin(), [](unsigned char c) { return std::tolower(c); });
  // Returns dark if the setting prefers it or the lowercased theme name ends in "-dark" or
  // ":dark": "Adwaita-Dark" becomes "adwaita-dark", which is dark.
  return prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark") ? "dark" : "light";
}

}  // namespace

bool open_externally(const std::string& url) {
  // A refused URL returns false without launching; an accepted one's result is discarded.
  if (!is_openable_url(url)) return false;
  launch_uri(url, [](Result<Json>) {});
  return true;
}

void GtkDesktop::call(std::string_view command, const Json& args, Reply reply) {
  GtkWindow* window = m_window;
  if (command == "dialog.message" || command == "dialog.confirm") {
    const bool confirm = command == "dialog.confirm";
    // A confirmation always uses the question icon and answers true or false; a plain message
    // ignores that choice and answers null once it is closed.
    const GtkMessageType type = confirm ? GTK_MESSAGE_QUESTION : message_type(optional_text(args, "kind"));
    show_message(window, optional_text(args, "title"), optional_text(args, "message"), type, confirm,
                 [confirm, reply = std::move(reply)](bool ok) { reply(confirm ? Json(ok) : Json(nullptr)); });
  } else if (command == "dialog.open" || command == "dialog.save") {
    choose_file(window, args, command == "dialog.save", std::move(reply));
  } else if (command == "opener.open_url") {
    launch_uri(optional_text(args, "url"), std::move(reply));
  } else if (command == "opener.reveal_item_in_dir") {
    // Shows the folder that holds the item in the desktop's file manager.
    const std::filesystem::path item = optional_text(args, "path");
    std::error_code error;
    // A missing path, or one whose check fails, is answered with an error.
    if (!std::filesystem::exists(item, error)) {
      reply(fail(fmt::format("The item does not exist: {}", item.string())));
      return;
    }
    // For a file like "/games/s1/run.exe" the folder "/games/s1" opens, and a folder opens itself.
    // A failed URI conversion launches an empty URI, which fails and answers with an error.
    const std::filesystem::path folder = std::filesystem::is_directory(item, error) ? item : item.parent_path();
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    launch_uri(uri ? uri : "", std::move(reply));
    g_free(uri);
  } else if (command == "window.minimize") {
    gtk_window_iconify(window);
    reply(Json(nullptr));
  } else if (command == "window.close") {
    // Not a close request to GTK: GTK drops one while a dialog holds the grab, and the page's
    // request must end the program even then.
    reply(Json(nullptr));
    if (m_close) {
      m_close();
    } else {
      // Without a close handler, destroying the window is the fallback.
      gtk_widget_destroy(GTK_WIDGET(window));
    }
  } else if (command == "window.toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    reply(Json(nullptr));
  } else if (command == "window.inner_size") {
    // The inner size is the web view's allocation.
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(m_view));
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(m_view));
    reply(window_size(width, height));
  } else if (command == "window.outer_size") {
    GdkRectangle frame{0, 0, 0, 0};
    // The outer size is the frame extents including decorations, and 0 by 0 before the window is
    // realized.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(gdk, &frame);
    reply(window_size(frame.width, frame.height));
  } else if (command == "window.is_maximized") {
    reply(Json(static_cast<bool>(gtk_window_is_maximized(window))));
  } else if (command == "window.is_minimized") {
    reply(Json(window_state_has(window, GDK_WINDOW_STATE_ICONIFIED)));
  } else if (command == "window.is_fullscreen") {
    reply(Json(window_state_has(window, GDK_WINDOW_STATE_FULLSCREEN)));
  } else if (command == "window.is_visible") {
    reply(Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)))));
  } else if (command == "window.title") {
    const char* title = gtk_window_get_title(window);
    reply(Json(title ? title : ""));
  } else if (command == "window.theme") {
    reply(Json(theme_name()));
  } else if (command == "app.host_version") {
    // Reports the WebKitGTK library version found at run time.
    reply(Json(fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                           webkit_get_micro_version())));
  } else {
    // Any other command is refused, with its name in the message.
    reply(fail(fmt::format("The main window is not allowed to use `{}`", command)));
  }
}

}  // namespace vk
