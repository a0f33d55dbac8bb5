#pragma once
// The WebView2 loader beside the program and the runtime it finds on this machine.
#include <windows.h>

#include <expected>
#include <string>
#include <utility>

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace vk {

enum class RuntimeProblem {
  loader_missing,   ///< WebView2Loader.dll is not beside the program (or is not a loader)
  runtime_missing,  ///< no WebView2 runtime is installed
};

/// WebView2Loader.dll, loaded from the program's own folder only (never from the search path,
/// where a planted copy could stand in for it), kept loaded while this lives.
class WebView2Loader {
 public:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                     ICoreWebView2EnvironmentOptions* options,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

  /// Loads the loader and asks it for the installed runtime's version.
  static std::expected<WebView2Loader, RuntimeProblem> load();

  WebView2Loader(WebView2Loader&& other) noexcept
      : m_module(std::exchange(other.m_module, nullptr)), m_create(other.m_create), m_version(std::move(other.m_version)) {}
  WebView2Loader& operator=(WebView2Loader&&) = delete;
  WebView2Loader(const WebView2Loader&) = delete;
  ~WebView2Loader();

  CreateEnvironment create_environment() const { return m_create; }
  /// The runtime's version, as the loader reports it ("131.0.2903.70").
  const std::string& runtime_version() const { return m_version; }

 private:
  WebView2Loader(HMODULE module, CreateEnvironment create, std::string version)
      : m_module(module), m_create(create), m_version(std::move(version)) {}

  HMODULE m_module = nullptr;
  CreateEnvironment m_create = nullptr;
  std::string m_version;
};

}  // namespace vk
