/*
 * Finds the program's own folder, loads WebView2Loader.dll from there by full path, looks up the
 * two entry points it needs, and asks for the installed runtime's version. Each failure frees the
 * module before returning a RuntimeProblem. A WebView2Loader therefore only exists with its module
 * loaded and both lookups found, and its destructor frees the module.
 */
#include "host/window_win32/webview2_runtime.h"

#include <objbase.h>

#include <filesystem>
#include <utility>

#include "platform/win32_text.h"

namespace vk {

namespace {

using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

std::filesystem::path program_folder() {
  // GetModuleFileNameW fills the whole buffer when the path is cut short, so the buffer starts at
  // MAX_PATH and doubles until the returned length is smaller. Example: a 300-character path fills
  // 260, the buffer grows to 520, and the next call returns 300.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A zero length means the call failed; the empty path then becomes loader_missing in load.
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

template <typename Function>
Function entry_point(HMODULE module, const char* name) {
  // The conversion goes through void* to turn GetProcAddress's generic pointer into the typed
  // function pointer. A missing export stays null.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

std::expected<WebView2Loader, RuntimeProblem> WebView2Loader::load() {
  const std::filesystem::path folder = program_folder();
  if (folder.empty()) return std::unexpected(RuntimeProblem::loader_missing);
  const std::wstring path = (folder / L"WebView2Loader.dll").wstring();
  // The full path, and its dependencies from the system folder only.
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return std::unexpected(RuntimeProblem::loader_missing);
  const auto create = entry_point<CreateEnvironment>(module, "CreateCoreWebView2EnvironmentWithOptions");
  const auto get_version = entry_point<GetVersion>(module, "GetAvailableCoreWebView2BrowserVersionString");
  // A DLL that loads but lacks either export is treated the same as a missing loader.
  if (!create || !get_version) {
    ::FreeLibrary(module);
    return std::unexpected(RuntimeProblem::loader_missing);
  }
  // No runtime: a failure (ERROR_FILE_NOT_FOUND) or a null version.
  LPWSTR version = nullptr;
  // A null browser folder asks about the installed runtime rather than one in a given folder.
  const HRESULT result = get_version(nullptr, &version);
  if (FAILED(result) || !version) {
    // A version string that was handed back is freed even on failure, because the loader allocates
    // it with CoTaskMemAlloc.
    if (version) ::CoTaskMemFree(version);
    ::FreeLibrary(module);
    return std::unexpected(RuntimeProblem::runtime_missing);
  }
  // The version is copied into a narrow string before the COM-allocated original is freed.
  std::string text = platform::win32::narrow(version);
  ::CoTaskMemFree(version);
  return WebView2Loader(module, create, std::move(text));
}

WebView2Loader::~WebView2Loader() {
  if (m_module) ::FreeLibrary(m_module);
}

}  // namespace vk
