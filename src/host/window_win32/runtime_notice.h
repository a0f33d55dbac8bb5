#pragma once

#include <string>
#include <string_view>

namespace vk {

/// The languages the launcher speaks; the page keeps the player's choice in its settings file.
enum class NoticeLanguage { english, spanish, german };

/// The settings file the page keeps the player's language in, and its key.
inline constexpr std::string_view kSettingsFileName = "launcher-settings.json";
inline constexpr std::string_view kLanguageKey = "launcher-language";

/// The player's language from the settings file's text: "en", "es" or "de" under the language
/// key. Anything else (no file, damaged JSON, another value) is English.
NoticeLanguage notice_language_from_settings(std::string_view settings_text);

/// Why the window cannot be shown.
enum class NoticeReason {
  /// The WebView2 runtime is not installed: what is missing and where to get it.
  runtime_missing,
  /// WebView2Loader.dll is not beside the program: the installation is damaged.
  installation_incomplete,
  /// The runtime is there but refused to start the view (with the system's error code).
  view_failed,
};

/// The text of the box the window program shows instead of its window, in a language. `detail`
/// (the system's error code) goes where the text has a place for it.
std::string notice_text(NoticeReason reason, NoticeLanguage language, std::string_view detail = {});

}  // namespace vk
