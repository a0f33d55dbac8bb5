#pragma once
// The options the WebView2 environment is made with: the page's own scheme, registered so that
// its one host is a secure origin of its own (the same origin the page has on Linux).
#include <windows.h>

#include <string>

#include "WebView2.h"
#include "host/window_win32/com.h"

namespace vk {

/// The runtime version the SDK in use was made for; older runtimes are refused by the loader.
inline constexpr const wchar_t* kTargetRuntimeVersion = L"131.0.2903.40";

/// Options naming `scheme` (for example "varkhold") as a custom scheme with an authority part,
/// treated as secure, whose documents may reach it from `origin` (for example "varkhold://app").
com::Ref<ICoreWebView2EnvironmentOptions> environment_options(const std::wstring& scheme, const std::wstring& origin);

}  // namespace vk
