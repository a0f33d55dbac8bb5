/*
 * Answers the page's desktop commands for the main window on Windows. `Win32Desktop::call` matches
 * the command name and replies through `reply` with a Json value or a failure text. Message boxes
 * and file choosers are modal over the window given to `set_window`, so their reply comes only
 * after the player closes them. Links go to ShellExecuteW only after `is_openable_url` accepts
 * them, and reveal hands the path to Explorer as an item list. The helpers in the unnamed
 * namespace read arguments leniently: a missing or wrongly typed key counts as empty or false.
 */
#include "host/window_win32/win32_desktop.h"

#include <fmt/format.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>

#include "host/window_win32/com.h"
#include "platform/win32_text.h"

namespace vk {

namespace {

using platform::win32::narrow;
using platform::win32::widen;

// A missing key and a non-string value such as a number or null both read as "", so callers fall
// back to their defaults in either case.
std::string optional_text(const Json& args, const char* key) {
  return args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : std::string();
}

// Only a real JSON true counts; the string "true" or the number 1 reads as false.
bool optional_flag(const Json& args, const char* key) {
  return args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

/// A system error code as failure texts show it: "error 0x80070005".
std::string error_code(HRESULT result) { return fmt::format("error 0x{:08X}", static_cast<unsigned long>(result)); }

// Any kind other than "warning" or "error", including an empty one, gets the information icon.
UINT message_icon(const std::string& kind) {
  if (kind == "warning") return MB_ICONWARNING;
  if (kind == "error") return MB_ICONERROR;
  return MB_ICONINFORMATION;
}

/// A path chosen in a dialog, or empty.
std::string item_path(IShellItem* item) {
  // An item without a file-system path makes GetDisplayName fail and yields "", which `choose`
  // treats as no choice.
  LPWSTR raw = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw))) return {};
  return narrow(com::take_string(raw));
}

/// Opens the chooser at `start`: the folder itself, or the folder holding it (and its name to
/// save under).
void start_at(IFileDialog* dialog, const std::filesystem::path& start, bool save) {
  // An empty defaultPath leaves the dialog at its own starting folder.
  if (start.empty()) return;
  std::error_code ignored;
  // Errors are ignored, so a missing or unreadable path counts as a file and its parent is used.
  // For example, "C:\Games\save.dat" opens at "C:\Games" and, when saving, prefills "save.dat".
  const bool is_folder = std::filesystem::is_directory(start, ignored);
  const std::filesystem::path folder = is_folder ? start : start.parent_path();
  com::Ref<IShellItem> item;
  // If the folder cannot become a shell item, for example because it does not exist, SetFolder is
  // skipped and the dialog keeps its default folder.
  if (SUCCEEDED(::SHCreateItemFromParsingName(folder.wstring().c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(item.put())))) {
    dialog->SetFolder(item.get());
  }
  if (save && !is_folder) dialog->SetFileName(start.filename().wstring().c_str());
}

/// The file or folder chooser: the chosen path (or paths with `multiple`), null when cancelled.
Result<Json> choose(HWND owner, const Json& args, bool save) {
  // `directory` only switches to folder picking in an open dialog; for a save dialog it changes
  // nothing but the default title.
  const bool directory = optional_flag(args, "directory");
  // A save dialog never allows several picks, whatever the arguments say.
  const bool multiple = !save && optional_flag(args, "multiple");
  com::Ref<IFileDialog> dialog;
  const HRESULT made = ::CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                          CLSCTX_INPROC_SERVER, save ? IID_IFileSaveDialog : IID_IFileOpenDialog,
                                          reinterpret_cast<void**>(dialog.put()));
  if (FAILED(made)) return fail(fmt::format("Could not open the file chooser: {}", error_code(made)));
  FILEOPENDIALOGOPTIONS options = 0;
  // The current options are read first and then ORed, so the dialog's own defaults stay.
  // FOS_FORCEFILESYSTEM allows only file-system items, which `item_path` needs, and
  // FOS_NOCHANGEDIR leaves the process's current directory unchanged.
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (directory && !save) options |= FOS_PICKFOLDERS;
  if (multiple) options |= FOS_ALLOWMULTISELECT;
  if (save) options |= FOS_OVERWRITEPROMPT;
  dialog->SetOptions(options);
  std::string title = optional_text(args, "title");
  // `directory` is tested first, so a save with directory set is titled "Choose a folder".
  if (title.empty()) title = directory ? "Choose a folder" : save ? "Save as" : "Open";
  dialog->SetTitle(widen(title).c_str());
  start_at(dialog.get(), std::filesystem::path(widen(optional_text(args, "defaultPath"))), save);

  const HRESULT shown = dialog->Show(owner);
  // Cancelling answers null instead of failing, so the page can tell a cancel apart from an error.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Json(nullptr);
  if (FAILED(shown)) return fail(fmt::format("Could not open the file chooser: {}", error_code(shown)));

  if (multiple) {
    // Only IFileOpenDialog has GetResults, so the dialog is queried for it; if the query fails the
    // answer is null.
    auto open_dialog = dialog.query<IFileOpenDialog>(IID_IFileOpenDialog);
    com::Ref<IShellItemArray> items;
    if (!open_dialog || FAILED(open_dialog->GetResults(items.put()))) return Json(nullptr);
    DWORD count = 0;
    items->GetCount(&count);
    Json paths = Json::array();
    for (DWORD i = 0; i < count; ++i) {
      com::Ref<IShellItem> item;
      if (SUCCEEDED(items->GetItemAt(i, item.put()))) {
        // Items without a path are skipped; when none remain the answer is null rather than an
        // empty array.
        if (std::string path = item_path(item.get()); !path.empty()) paths.push_back(std::move(path));
      }
    }
    return paths.empty() ? Json(nullptr) : paths;
  }
  com::Ref<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return Json(nullptr);
  const std::string path = item_path(item.get());
  return path.empty() ? Json(nullptr) : Json(path);
}

// ShellExecuteW returns an HINSTANCE only for compatibility. A value of 32 or less is an error
// number, which is reported as "error N".
Result<Json> shell_open(const std::wstring& target) {
  // ShellExecuteW answers a value above 32 on success.
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return Json(nullptr);
  return fail(fmt::format("Could not open the link: {}", fmt::format("error {}", static_cast<long long>(result))));
}

Result<Json> reveal(const std::string& path) {
  const std::filesystem::path item(widen(path));
  std::error_code error;
  // The empty path is tested first. The error_code overload of exists does not throw, so a path
  // that cannot be checked counts as missing.
  if (path.empty() || !std::filesystem::exists(item, error)) {
    return fail(fmt::format("The item does not exist: {}", path));
  }
  // Explorer opens the folder holding the item with the item selected.
  PIDLIST_ABSOLUTE list = ::ILCreateFromPathW(item.wstring().c_str());
  if (!list) return fail(fmt::format("The item does not exist: {}", path));
  // With a child count of 0, the list itself names the one item to select. The list is freed
  // before the result is checked, so it is released on both paths.
  const HRESULT shown = ::SHOpenFolderAndSelectItems(list, 0, nullptr, 0);
  ::ILFree(list);
  if (FAILED(shown)) return fail(fmt::format("Could not show the item in its folder: {}", error_code(shown)));
  return Json(nullptr);
}

Json window_size(int width, int height) { return Json{{"width", width}, {"height", height}}; }

/// "dark" when apps are set to the dark mode (Settings → Personalisation → Colours).
std::string theme_name() {
  // `light` starts at 1, and only a stored 0 means dark. A missing value, or one that is not a
  // DWORD (RRF_RT_REG_DWORD), gives "light".
  DWORD light = 1;
  DWORD size = sizeof light;
  if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
    return "light";
  }
  return light == 0 ? "dark" : "light";
}

}  // namespace

// Does not wait for the handler. The result of shell_open is dropped, so true only means the URL
// passed the check.
bool open_externally(const std::string& url) {
  if (!is_openable_url(url)) return false;
  (void)shell_open(widen(url));
  return true;
}

void Win32Desktop::call(std::string_view command, const Json& args, Reply reply) {
  HWND window = m_window;
  // Each branch calls `reply` exactly once; a name that matches no branch gets a failure.
  if (command == "dialog.message" || command == "dialog.confirm") {
    const bool confirm = command == "dialog.confirm";
    std::string title = optional_text(args, "title");
    if (title.empty()) title = "Varkhold Launcher";
    // A confirmation always uses OK/Cancel with the question icon and ignores `kind`.
    // MB_SETFOREGROUND brings the box to the front.
    const UINT style = confirm ? MB_OKCANCEL | MB_ICONQUESTION : MB_OK | message_icon(optional_text(args, "kind"));
    const int answer = ::MessageBoxW(window, widen(optional_text(args, "message")).c_str(), widen(title).c_str(),
                                     style | MB_SETFOREGROUND);
    // A confirmation answers true only for OK; Cancel, Escape or closing the box give false. A
    // plain message answers null.
    reply(confirm ? Json(answer == IDOK) : Json(nullptr));
  } else if (command == "dialog.open" || command == "dialog.save") {
    reply(choose(window, args, command == "dialog.save"));
  } else if (command == "opener.open_url") {
    // The service command has already refused any other scheme; checked again here, where the
    // link leaves the launcher.
    const std::string url = optional_text(args, "url");
    // A refused URL gets the same null answer as a link that opened.
    if (!is_openable_url(url)) {
      reply(Json(nullptr));
      return;
    }
    reply(shell_open(widen(url)));
  } else if (command == "opener.reveal_item_in_dir") {
    reply(reveal(optional_text(args, "path")));
  } else if (command == "window.minimize") {
    ::ShowWindow(window, SW_MINIMIZE);
    reply(Json(nullptr));
  } else if (command == "window.close") {
    // The reply is sent before the close starts, so the page has its answer while the window is
    // still up. Without a close handler, WM_CLOSE takes the window's normal close path.
    reply(Json(nullptr));
    if (m_close) {
      m_close();
    } else {
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
  } else if (command == "window.toggle_maximize") {
    ::ShowWindow(window, ::IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
    reply(Json(nullptr));
  } else if (command == "window.inner_size") {
    RECT rect{};
    ::GetClientRect(window, &rect);
    // The client rectangle starts at 0,0 and excludes the frame and title bar; outer_size measures
    // the whole window rectangle.
    reply(window_size(rect.right - rect.left, rect.bottom - rect.top));
  } else if (command == "window.outer_size") {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    reply(window_size(rect.right - rect.left, rect.bottom - rect.top));
  } else if (command == "window.is_maximized") {
    reply(Json(::IsZoomed(window) != FALSE));
  } else if (command == "window.is_minimized") {
    reply(Json(::IsIconic(window) != FALSE));
  } else if (command == "window.is_fullscreen") {
    reply(Json(false));  // the launcher's window has no full-screen mode
  } else if (command == "window.is_visible") {
    reply(Json(::IsWindowVisible(window) != FALSE));
  } else if (command == "window.title") {
    // The buffer has one more slot for the terminating null. It is then cut to the count
    // GetWindowTextW actually copied, which can be shorter if the title changed in between.
    const int length = ::GetWindowTextLengthW(window);
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    title.resize(static_cast<std::size_t>(::GetWindowTextW(window, title.data(), length + 1)));
    reply(Json(narrow(title)));
  } else if (command == "window.theme") {
    reply(Json(theme_name()));
  } else if (command == "app.host_version") {
    reply(Json(fmt::format("WebView2 {}", m_host_version)));
  } else {
    // The command name is quoted in the failure text.
    reply(fail(fmt::format("The main window is not allowed to use `{}`", command)));
  }
}

}  // namespace vk
