/*
 * Turns the player's stored language and the reason the window could not open into the text of the
 * start-up notice. Each reason has a Texts triple holding one string per language, and pick
 * chooses among them. fill puts the download URL or the system's error code into the text's single
 * {url} or {detail} place. notice_language_from_settings reads the language out of the settings
 * file's JSON and falls back to English at every step that does not work out.
 */
#include "host/window_win32/runtime_notice.h"

#include "base/json.h"

namespace vk {

namespace {

constexpr std::string_view kRuntimeUrl = "https://developer.microsoft.com/microsoft-edge/webview2/";

struct Texts {
  std::string_view english, spanish, german;
  // Both english and any value outside the enum fall through the switch to the English text.
  std::string_view pick(NoticeLanguage language) const {
    switch (language) {
      case NoticeLanguage::spanish: return spanish;
      case NoticeLanguage::german: return german;
      case NoticeLanguage::english: break;
    }
    return english;
  }
};

constexpr Texts kRuntimeMissing{
    "Varkhold Launcher needs the Microsoft Edge WebView2 Runtime to show its window, and it is "
    "not installed on this computer.\n\n"
    "Get the Evergreen Runtime from Microsoft (the \"Evergreen Bootstrapper\") at {url}, install "
    "it, then start the launcher again.",
    "Varkhold Launcher necesita Microsoft Edge WebView2 Runtime para mostrar su ventana, y no "
    "está instalado en esta computadora.\n\n"
    "Descargá el Evergreen Runtime de Microsoft (el «Evergreen Bootstrapper») en {url}, "
    "instalalo y volvé a abrir el launcher.",
    "Der Varkhold Launcher braucht die Microsoft Edge WebView2 Runtime, um sein Fenster "
    "anzuzeigen, und sie ist auf diesem Computer nicht installiert.\n\n"
    "Lade die Evergreen Runtime von Microsoft („Evergreen Bootstrapper“) unter {url} herunter, "
    "installiere sie und starte den Launcher dann erneut."};

constexpr Texts kInstallationIncomplete{
    "The launcher's installation is incomplete: WebView2Loader.dll is missing beside the "
    "program. Please install the launcher again.",
    "La instalación del launcher está incompleta: falta WebView2Loader.dll junto al programa. "
    "Volvé a instalar el launcher.",
    "Die Installation des Launchers ist unvollständig: WebView2Loader.dll fehlt neben dem "
    "Programm. Bitte installiere den Launcher erneut."};

constexpr Texts kViewFailed{
    "The launcher's window could not be opened: the WebView2 Runtime did not start ({detail}).\n\n"
    "Restart the computer or repair the Microsoft Edge WebView2 Runtime (Settings → Apps), then "
    "start the launcher again.",
    "No se pudo abrir la ventana del launcher: WebView2 Runtime no arrancó ({detail}).\n\n"
    "Reiniciá la computadora o repará Microsoft Edge WebView2 Runtime (Configuración → "
    "Aplicaciones) y volvé a abrir el launcher.",
    "Das Fenster des Launchers konnte nicht geöffnet werden: Die WebView2 Runtime ist nicht "
    "gestartet ({detail}).\n\n"
    "Starte den Computer neu oder repariere die Microsoft Edge WebView2 Runtime (Einstellungen → "
    "Apps) und starte den Launcher dann erneut."};

// Replaces the first {name} in `text` with `value`; text without that mark comes back unchanged.
// Example: fill("did not start ({detail})", "detail", "0x80070005") gives "did not start
// (0x80070005)".
std::string fill(std::string_view text, std::string_view name, std::string_view value) {
  std::string out(text);
  // Built by appending: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "{" + std::string.
  std::string mark;
  mark.reserve(name.size() + 2);
  mark.append(1, '{').append(name).append(1, '}');
  // Only the first occurrence is replaced, so a text with the mark twice would keep the second
  // one.
  if (const auto at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), value);
  return out;
}

}  // namespace

NoticeLanguage notice_language_from_settings(std::string_view settings_text) {
  // The text is parsed with exceptions turned off, so damaged or empty text does not throw. The
  // object check below then sends anything that is not an object to English, arrays and failed
  // parses included.
  const Json settings = Json::parse(settings_text, nullptr, /*allow_exceptions=*/false);
  if (!settings.is_object()) return NoticeLanguage::english;
  const auto found = settings.find(std::string(kLanguageKey));
  // A missing key, or a key holding a number or any other non-string, gives English.
  if (found == settings.end() || !found->is_string()) return NoticeLanguage::english;
  const std::string& code = found->get_ref<const std::string&>();
  // Only the exact lower-case codes count, so "ES" or "es-AR" give English.
  if (code == "es") return NoticeLanguage::spanish;
  if (code == "de") return NoticeLanguage::german;
  return NoticeLanguage::english;
}

// installation_incomplete has no place to fill, so its `detail` is ignored. runtime_missing always
// gets the fixed URL, whatever `detail` holds.
std::string notice_text(NoticeReason reason, NoticeLanguage language, std::string_view detail) {
  switch (reason) {
    case NoticeReason::runtime_missing: return fill(kRuntimeMissing.pick(language), "url", kRuntimeUrl);
    case NoticeReason::installation_incomplete: return std::string(kInstallationIncomplete.pick(language));
    case NoticeReason::view_failed: break;
  }
  // view_failed, and any value outside the enum, arrive here. An empty detail leaves "()" in the
  // text.
  return fill(kViewFailed.pick(language), "detail", detail);
}

}  // namespace vk
