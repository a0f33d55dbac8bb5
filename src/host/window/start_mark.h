#pragma once

#include <filesystem>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace vk {

/// The start mark an installer asks for: it starts the launcher with VARKHOLD_START_MARK naming
/// a file, and counts the launcher as started once that file holds the running version. The
/// file is written when the main view has loaded the page for the first time.
class StartMark {
 public:
  /// Takes the request out of the environment, so that games and installers started later do
  /// not inherit it. Call before any thread starts.
  static StartMark from_environment();

  /// Writes the mark once `view` has finished loading its first page. Keep this object alive as
  /// long as the view.
  void write_when_loaded(WebKitWebView* view, std::string version);

 private:
  static void on_load_changed(WebKitWebView* view, int event, StartMark* self);
  void write() const;

  std::optional<std::filesystem::path> m_path;
  std::string m_version;
  bool m_done = false;  ///< the first load has ended, written or failed
};

}  // namespace vk
