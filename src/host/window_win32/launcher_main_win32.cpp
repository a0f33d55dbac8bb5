// varkhold-launcher.exe: the launcher's window on the embedded page, shown by WebView2.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config.h"
#include "host/version_option.h"
#include "host/window_win32/launcher_app_win32.h"
#include "host/window_win32/notice_box.h"
#include "host/window_win32/runtime_notice.h"
#include "host/window_win32/webview2_runtime.h"
#include "platform/user_folders.h"
#include "platform/win32_text.h"

namespace {

/// The player's language from the page's settings file; English when it cannot be read.
vk::NoticeLanguage players_language(const vk::Config& config) {
  // When the per-user folder for the identifier cannot be found, the notice falls back to English
  // without reading anything.
  const auto folder = vk::platform::app_data_dir(config.identity.identifier);
  if (!folder) return vk::NoticeLanguage::english;
  // A settings file that is missing or cannot be opened gives English, the same as a damaged one
  // does below.
  std::ifstream file(*folder / std::string(vk::kSettingsFileName), std::ios::binary);
  if (!file) return vk::NoticeLanguage::english;
  // The whole file is read into one string, and notice_language_from_settings decides what to make
  // of it, empty or damaged text included.
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return vk::notice_language_from_settings(text);
}

}  // namespace

int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments;
  // The narrow strings stay alive in `arguments` because the argv built next points into their
  // buffers. `arguments` is not changed after this, so those pointers stay valid.
  for (int i = 0; i < argc; ++i) arguments.push_back(vk::platform::win32::narrow(wide_argv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // The list ends with a null like a C argv, while argc still counts only the real arguments.
  argv.push_back(nullptr);
  // The version option is answered before the configuration or WebView2 is touched, so it works on
  // a machine without the runtime.
  if (vk::print_version_if_asked(argc, argv.data())) return 0;

  const vk::Config& config = vk::compiled_config();
  auto loader = vk::WebView2Loader::load();
  if (!loader) {
    // The loader's problem maps to both a notice and an exit code. runtime_missing gives the
    // runtime_missing text and code 3. loader_missing gives the installation_incomplete text and
    // code 4.
    const auto reason = loader.error() == vk::RuntimeProblem::runtime_missing
                            ? vk::NoticeReason::runtime_missing
                            : vk::NoticeReason::installation_incomplete;
    vk::show_notice(config.identity.product_name, vk::notice_text(reason, players_language(config)));
    return loader.error() == vk::RuntimeProblem::runtime_missing ? 3 : 4;
  }
  // The failure callback is only called inside run_launcher_window, while this frame and `config`
  // are still alive.
  return vk::run_launcher_window(*loader, argc, argv.data(),
                                 [&config](std::string_view detail) {
                                   // The language is read from the settings file again when the
                                   // failure happens, and the system's error code fills the
                                   // notice's detail place.
                                   vk::show_notice(config.identity.product_name,
                                                   vk::notice_text(vk::NoticeReason::view_failed,
                                                                   players_language(config), detail));
                                 });
}
